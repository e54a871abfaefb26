/*
 * Copies the C++ constant tables into Python dicts and sets them as attributes of the module.
 * Editing a dict from Python leaves the C++ tables as they are, but preset_of reads
 * BrokerID_Account from the module, so edits there do reach sessions constructed later.
 */
#include "korvane/foundation/tables.h"

#include "bindings/korvane/foundation.h"
#include "korvane/foundation/presets.h"

namespace nb = nanobind;
namespace fd = velmora::korvane::foundation;

namespace velmora::bindings {

namespace {

// The length is passed along because a string_view need not end in a null character.
nb::str text(std::string_view s) { return nb::str(s.data(), s.size()); }

template <std::size_t N>
nb::dict code_table(const std::array<fd::CodeText, N>& table) {
  nb::dict d;
  for (const auto& entry : table) d[nb::int_(entry.code)] = text(entry.text);
  return d;
}

nb::list text_list(const std::vector<std::string>& items) {
  nb::list l;
  for (const auto& s : items) l.append(text(s));
  return l;
}

}  // namespace

void bind_constant_tables(nb::module_& m) {
  m.attr("disconnectedreason") = code_table(fd::disconnectedreason);

  nb::dict hedge;
  for (const auto& entry : fd::HedgeFlag) hedge[text(entry.name)] = text(entry.code);
  m.attr("HedgeFlag") = hedge;

  m.attr("error") = code_table(fd::error);

  nb::dict envs;
  for (const auto& env : fd::envs) {
    // A new dict for each environment: nb::dict is a reference, so one shared dict would leave
    // each key showing the last entry.
    nb::dict e;
    e["td"] = text(fd::front_address(env.host, env.td_port));
    e["md"] = text(fd::front_address(env.host, env.md_port));
    e["user_id"] = "";
    e["password"] = "";
    e["broker_id"] = text(fd::kSimBrokerID);
    e["authcode"] = text(fd::kSimAuthCode);
    e["appid"] = text(fd::kSimAppID);
    e["user_product_info"] = "";
    envs[text(env.key)] = e;
  }
  m.attr("envs") = envs;
}

void bind_broker_presets(nb::module_& m) {
  nb::dict presets;
  for (const auto& p : fd::BrokerID_Account()) {
    nb::dict e;
    e["BrokerID"] = text(p.BrokerID);
    e["AuthCode"] = text(p.AuthCode);
    e["TradeFrontAddr"] = text_list(p.TradeFrontAddr);
    e["MdFrontAddr"] = text_list(p.MdFrontAddr);
    presets[text(p.key)] = e;
  }
  // preset_of looks the table up by this attribute name and these keys, so they must change
  // together.
  m.attr("BrokerID_Account") = presets;
}

}  // namespace velmora::bindings
