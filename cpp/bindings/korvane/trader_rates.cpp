// TraderApi: the rate lookups and the value of one option contract as Python reaches them. The
// lookups answer dicts whose rates are the front's floats, or the integer 0 where no rate could
// be had; the option operations take the price as a number or as a polars expression and answer
// the same kind.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>

#include "bindings/korvane/option_price.h"
#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/record_py.h"
#include "core/text.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/money_operations.h"
#include "korvane/sessions/live/rate_answers.h"
#include "korvane/sessions/live/rate_lookups.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace ledger = velmora::korvane::trader::ledger;
namespace trader = velmora::korvane::trader;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

// The query values of a trade-cost lookup, read as a request reads them.
trader::TradeCostQuery cost_query(nb::handle InputPrice, nb::handle UnderlyingPrice,
                                  nb::handle HedgeFlag) {
  nb::dict d;
  d["InputPrice"] = InputPrice;
  d["UnderlyingPrice"] = UnderlyingPrice;
  d["HedgeFlag"] = HedgeFlag;
  const auto& items = korvane::trader::requests::request_from_python(d)->params.items;
  return {items[0].second, items[1].second, items[2].second};
}

// An option the instrument book does not hold cannot be valued: the logged line is the answer.
nb::object not_held(TraderApi& self, const std::string& id, const char* what) {
  return core::to_python(without_gil([&] { return trader::not_held_line(self, id, what); }));
}

nb::object get_symbol_commission(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  bool b = truthy(block);
  return core::to_python(trader::rates_answer(
      without_gil([&] { return trader::get_symbol_commission(self, id, b); })));
}

nb::object get_symbol_marginrate(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  bool b = truthy(block);
  return core::to_python(trader::margin_answer(
      without_gil([&] { return trader::get_symbol_marginrate(self, id, b); })));
}

nb::object get_option_commission(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  bool b = truthy(block);
  return core::to_python(trader::option_commission_answer(
      without_gil([&] { return trader::get_option_commission(self, id, b); })));
}

nb::object get_option_marginrate(TraderApi& self, nb::handle InstrumentID, nb::handle InputPrice,
                                 nb::handle UnderlyingPrice, nb::handle HedgeFlag,
                                 nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  trader::TradeCostQuery q = cost_query(InputPrice, UnderlyingPrice, HedgeFlag);
  bool b = truthy(block);
  return core::to_python(trader::trade_cost_answer(
      without_gil([&] { return trader::get_option_marginrate(self, id, q, b); })));
}

nb::object get_option_royalty(TraderApi& self, nb::handle InstrumentID, nb::handle InputPrice) {
  std::string id = instrument_text(InstrumentID);
  if (is_expression(InputPrice)) {
    std::optional<int> vm = without_gil([&] { return trader::volume_multiple(self, id); });
    if (!vm) return not_held(self, id, "权利金");
    return royalty_expression(InputPrice, *vm);
  }
  double price = price_of(InputPrice);
  std::optional<double> r =
      without_gil([&] { return trader::get_option_royalty(self, id, price); });
  if (!r) return not_held(self, id, "权利金");
  return nb::float_(*r);
}

// The expression form: one trade-cost lookup for the whole column. A price column cannot be
// asked about, so no query is sent: the cached trade cost serves, or zeros.
nb::object option_magin_expression(TraderApi& self, const std::string& id, nb::handle InputPrice,
                                   const trader::TradeCostQuery& q) {
  std::optional<int> vm = without_gil([&] { return trader::volume_multiple(self, id); });
  if (!vm) return not_held(self, id, "保证金");
  nb::dict m = core::to_python(trader::trade_cost_answer(
      without_gil([&] { return trader::get_option_marginrate(self, id, q, false); })));
  return margin_expression(InputPrice, *vm, m);
}

nb::object get_option_magin(TraderApi& self, nb::handle InstrumentID, nb::handle InputPrice,
                            nb::handle UnderlyingPrice, nb::handle HedgeFlag, nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  trader::TradeCostQuery q = cost_query(InputPrice, UnderlyingPrice, HedgeFlag);
  if (is_expression(InputPrice)) return option_magin_expression(self, id, InputPrice, q);
  price_of(InputPrice);  // a number, or TypeError before anything is asked
  bool b = truthy(block);
  std::optional<double> r = without_gil([&] { return trader::get_option_magin(self, id, q, b); });
  if (!r) return not_held(self, id, "保证金");
  return nb::float_(*r);
}

}  // namespace

void bind_trader_rates(const SessionClass& c) {
  c.def_trading("get_option_royalty", &get_option_royalty);
  c.def_trading("get_option_magin", &get_option_magin);
  c.def_trading("get_option_marginrate", &get_option_marginrate);
  c.def_trading("get_option_commission", &get_option_commission);
  c.def_trading("get_symbol_marginrate", &get_symbol_marginrate);
  c.def_trading("get_symbol_commission", &get_symbol_commission);
}

}  // namespace velmora::bindings
