// TraderBackTestApi: the position, combination, rate, fee and frozen-amount operations and the
// revaluation of the detail table as Python reaches them. Each reads its arguments, runs the
// session's operation without the GIL (korvane/sessions/backtest/positions_and_fees.h) and answers a fresh
// dict or number; a record handed out is a copy of the book's. An id without an instrument record
// raises KeyError, a combination id that does not name two legs ValueError. The option operations
// take the price as a number or as a polars expression and answer the same kind.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "bindings/korvane/detail_revaluation_bind.h"
#include "bindings/korvane/option_price.h"
#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/record_py.h"
#include "korvane/sessions/backtest/positions_and_fees.h"
#include "korvane/rules/backtest/rate_records.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/accounting/money_operations.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;
namespace accounting = velmora::korvane::trader::accounting;
using bt::TraderBackTestApi;
using velmora::korvane::kernel::key_error_on_unknown;

namespace velmora::bindings {

namespace {

// What f answers, run without the GIL; KeyError for an id without an instrument record.
template <class F>
auto held(F&& f) {
  return key_error_on_unknown([&] { return without_gil(std::forward<F>(f)); });
}

nb::object position_answer(bt::PositionAnswer p) {
  if (auto* record = std::get_if<korvane::trader::ledger::PositionRecord>(&p))
    return core::to_dict(*record);
  return korvane::kernel::to_python(std::get<korvane::trader::ledger::PositionBook>(p));
}

nb::object get_position(TraderBackTestApi& s, nb::handle InstrumentID, nb::handle /*block*/,
                        nb::handle /*_ctp*/) {
  std::string id = instrument_text(InstrumentID);
  return position_answer(held([&] { return bt::get_position(s, id); }));
}

nb::object get_position_ctp(TraderBackTestApi& s, nb::handle InstrumentID) {
  std::string id = instrument_text(InstrumentID);
  std::optional<bt::PositionAnswer> p = without_gil([&] { return bt::get_position_ctp(s, id); });
  if (!p) return nb::none();
  return position_answer(std::move(*p));
}

nb::object flat_position(TraderBackTestApi& s, nb::handle InstrumentID, nb::handle /*block*/) {
  std::string id = instrument_text(InstrumentID);
  return core::to_dict(held([&] { return bt::flat_position(s, id); }));
}

nb::object comb_position(TraderBackTestApi& s, nb::handle InstrumentID, nb::handle best_price,
                         nb::handle /*block*/) {
  std::string id = instrument_text(InstrumentID);
  bool best = truthy(best_price);
  return core::to_dict(held([&] { return bt::comb_position(s, id, best); }));
}

nb::object get_comb_position(TraderBackTestApi& s, nb::handle CombInstrumentID,
                             nb::handle best_price, nb::handle /*block*/) {
  std::string id = instrument_text(CombInstrumentID, "CombInstrumentID");
  bool best = truthy(best_price);
  std::optional<korvane::trader::ledger::PositionRecord> p =
      held([&] { return bt::get_comb_position(s, id, best); });
  if (!p) return nb::dict();
  return core::to_dict(*p);
}

// The rate records: one per instrument, whatever price, hedge flag or block is asked with.
template <bt::RateRecord record>
nb::object rates(TraderBackTestApi& s, nb::handle InstrumentID) {
  std::string id = instrument_text(InstrumentID);
  return core::to_python(held([&] { return bt::rate_record(s, record, id); }));
}

int volume_multiple(TraderBackTestApi& s, const std::string& id) {
  return held([&]() -> int {
    std::optional<int> vm = accounting::volume_multiple(s.ledger, id);
    if (!vm) throw accounting::UnknownInstrument(id);
    return *vm;
  });
}

nb::object get_option_royalty(TraderBackTestApi& s, nb::handle InstrumentID,
                              nb::handle InputPrice) {
  std::string id = instrument_text(InstrumentID);
  if (is_expression(InputPrice)) return royalty_expression(InputPrice, volume_multiple(s, id));
  double price = price_of(InputPrice);
  return nb::float_(held([&] { return bt::get_option_royalty(s, id, price); }));
}

nb::object get_option_magin(TraderBackTestApi& s, nb::handle InstrumentID, nb::handle InputPrice,
                            nb::handle /*UnderlyingPrice*/, nb::handle /*HedgeFlag*/,
                            nb::handle /*block*/) {
  std::string id = instrument_text(InstrumentID);
  if (is_expression(InputPrice)) {
    const int vm = volume_multiple(s, id);
    return margin_expression(InputPrice, vm, rates<bt::option_marginrate>(s, InstrumentID));
  }
  double price = price_of(InputPrice);
  return nb::float_(held([&] { return bt::get_option_magin(s, id, price); }));
}

nb::object get_trade_commission(TraderBackTestApi& s, nb::handle InstrumentID, nb::handle TradeID,
                                nb::handle /*block*/) {
  std::string id = instrument_text(InstrumentID);
  std::string trade = instrument_text(TradeID, "TradeID");
  return nb::float_(held([&] { return bt::get_trade_commission(s, id, trade); }));
}

}  // namespace

void bind_backtest_positions(const SessionClass& c) {
  c.def_trading("get_option_royalty", &get_option_royalty);
  c.def_trading("get_option_magin", &get_option_magin);
  c.def_trading("get_option_marginrate", [](TraderBackTestApi& s, nb::handle InstrumentID,
                                            nb::handle, nb::handle, nb::handle, nb::handle) {
    return rates<bt::option_marginrate>(s, InstrumentID);
  });
  auto by_id = [](auto lookup) {
    return [lookup](TraderBackTestApi& s, nb::handle InstrumentID, nb::handle) {
      return lookup(s, InstrumentID);
    };
  };
  c.def_trading("get_option_commission", by_id(&rates<bt::option_commission>));
  c.def_trading("get_symbol_marginrate", by_id(&rates<bt::symbol_marginrate>));
  c.def_trading("get_symbol_commission", by_id(&rates<bt::symbol_commission>));
  c.def_trading("get_frozen_pos",
                [](TraderBackTestApi&, nb::handle) { return core::to_dict(bt::get_frozen_pos()); });
  auto nothing_frozen = [](TraderBackTestApi&, nb::handle, nb::handle) {
    return nb::float_(bt::get_frozen_amount());
  };
  c.def_trading("get_frozen_margin", nothing_frozen);
  c.def_trading("get_frozen_commission", nothing_frozen);
  c.def_trading("get_pos_margin", [](TraderBackTestApi& s) {
    return core::to_python(without_gil([&] { return bt::get_pos_margin(s); }));
  });
  c.def_trading("get_trade_commission", &get_trade_commission);
  c.def_trading("_get_position", &flat_position);
  c.def_trading("get_position", &get_position);
  c.def_trading("get_position_ctp", &get_position_ctp);
  c.def_trading("_get__comb_position", &comb_position);
  c.def_trading("get_comb_position", &get_comb_position);
  // A backtest's detail table is built from its (empty) detail book, so the revaluation finds
  // its columns and sums nothing, until the user hands it a table (_PositionDetailData).
  def_calculate_positiondetail<TraderBackTestApi>(c, korvane::trader::tables::TimingLine::Spaced);
}

}  // namespace velmora::bindings
