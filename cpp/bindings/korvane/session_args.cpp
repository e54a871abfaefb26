#include "bindings/korvane/session_args.h"

#include <nanobind/stl/string.h>

#include <string>
#include <utility>

namespace nb = nanobind;

namespace velmora::bindings {

bool is_empty(nb::handle h) {
  if (h.is_none()) return true;
  if (nb::isinstance<nb::str>(h) || nb::isinstance<nb::list>(h) || nb::isinstance<nb::tuple>(h))
    return nb::len(h) == 0;
  return false;
}

std::string text(nb::handle h) { return is_empty(h) ? "" : nb::cast<std::string>(nb::str(h)); }

std::optional<bool> production_mode(nb::handle h) {
  if (h.is(Py_True)) return true;
  if (h.is(Py_False)) return false;
  return std::nullopt;
}

std::vector<std::string> front_list(nb::handle h) {
  std::vector<std::string> out;
  if (is_empty(h)) return out;
  if (nb::isinstance<nb::str>(h)) {
    out.push_back(nb::cast<std::string>(h));
  } else {
    for (nb::handle a : h) out.push_back(nb::cast<std::string>(nb::str(a)));
  }
  return out;
}

nb::handle at(const nb::args& a, std::size_t i) { return a[i]; }

linkwell::PyRef ref(nb::handle h) { return linkwell::PyRef(nb::borrow(h)); }

namespace {

std::optional<korvane::kernel::BrokerPreset> preset_of(nb::handle module, nb::handle BrokerID,
                                                     bool auth, bool fronts, FrontKind kind) {
  nb::object table = module.attr("BrokerID_Account");
  const int found = PySequence_Contains(table.ptr(), BrokerID.ptr());
  if (found < 0) throw nb::python_error();
  if (!found) return std::nullopt;
  nb::object preset = table[BrokerID];
  korvane::kernel::BrokerPreset p;
  p.BrokerID = text(preset["BrokerID"]);
  if (auth) p.AuthCode = text(preset["AuthCode"]);
  if (fronts && kind == FrontKind::Trade) p.TradeFrontAddr = front_list(preset["TradeFrontAddr"]);
  if (fronts && kind == FrontKind::Md) p.MdFrontAddr = front_list(preset["MdFrontAddr"]);
  return p;
}

}  // namespace

void check_call(nb::handle self, const nb::args& a, const ArgPlaces& at) {
  if (a.size() != at.count)
    throw nb::type_error(
        (std::string(at.cls) + " takes " + std::to_string(at.count) + " parameters").c_str());
  if (nb::inst_ready(self))
    throw nb::type_error((std::string(at.cls) + " is already initialised").c_str());
}

void read_identity(nb::handle module, const nb::args& a, const ArgPlaces& p,
                   korvane::kernel::SessionArgs& out) {
  using korvane::kernel::SessionArgs;
  const std::pair<std::size_t, std::string SessionArgs::*> texts[] = {
      {p.BrokerID, &SessionArgs::BrokerID},
      {p.UserID, &SessionArgs::UserID},
      {p.Password, &SessionArgs::Password},
      {p.AppID, &SessionArgs::AppID},
      {p.AuthCode, &SessionArgs::AuthCode}};
  for (const auto& [i, field] : texts) out.*field = text(at(a, i));
  out.FrontAddr = front_list(at(a, p.FrontAddr));
  out.preset =
      preset_of(module, at(a, p.BrokerID), out.AuthCode.empty(), out.FrontAddr.empty(), p.fronts);
}

void read_place(const nb::args& a, const ArgPlaces& p, korvane::kernel::SessionArgs& out) {
  out.ProductionMode = production_mode(at(a, p.ProductionMode));
  out.s = text(at(a, p.s));
  out.flowfile = text(at(a, p.flowfile));
  using korvane::kernel::SessionArgs;
  const std::pair<std::size_t, linkwell::PyRef SessionArgs::*> shared[] = {
      {p.FTDmaxsize, &SessionArgs::FTDmaxsize},
      {p.Notify, &SessionArgs::Notify},
      {p.Subscribequeue, &SessionArgs::Subscribequeue},
      {p.quote_queue, &SessionArgs::quote_queue}};
  for (const auto& [i, field] : shared) out.*field = ref(at(a, i));
}

}  // namespace velmora::bindings
