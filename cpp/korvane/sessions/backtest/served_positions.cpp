// The position, rate, fee and frozen-amount operations served from the backtest's request
// channel. Each calls the function the session's Python method calls (positions_and_fees.h),
// with the request's values. An id without an instrument record is answered as KeyError.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/record_py.h"
#include "korvane/sessions/backtest/backtest_operations.h"
#include "korvane/sessions/backtest/positions_and_fees.h"
#include "korvane/rules/backtest/rate_records.h"
#include "korvane/kernel/op_args.h"
#include "korvane/kernel/py_forms.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

using kernel::key_error_on_unknown;

// An instrument id as the request holds it: text, None standing for none given.
std::string id_arg(const OpCall& c, std::size_t i, const char* key = "InstrumentID") {
  return kernel::value_or_empty<std::string>(c.args.at(i), key);
}

OpResult position_reply(PositionAnswer p) {
  if (auto* record = std::get_if<ledger::PositionRecord>(&p)) return reply(std::move(*record));
  return kernel::message([book = std::get<ledger::PositionBook>(std::move(p))] {
    return nb::object(kernel::to_python(book));
  });
}

// _ctp None asks get_position, any other value get_position_ctp; both answer the book's record.
VELMORA_BACKTEST_OPERATION("get_position", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  const std::string id = id_arg(c, 0);
  if (core::is_none(c.args.at(1)))
    return key_error_on_unknown([&]() -> OpResult { return position_reply(get_position(s, id)); });
  std::optional<PositionAnswer> p = get_position_ctp(s, id);
  return p ? position_reply(std::move(*p)) : nullptr;
});

VELMORA_BACKTEST_OPERATION("get_comb_position", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  const std::string id = id_arg(c, 0, "CombInstrumentID");
  return key_error_on_unknown([&]() -> OpResult {
    std::optional<ledger::PositionRecord> p = get_comb_position(s, id, core::truthy(c.args.at(1)));
    if (!p) return reply(core::NamedValues{});
    return reply(std::move(*p));
  });
});

VELMORA_BACKTEST_OPERATION("get_frozen_pos", [](TraderBackTestApi&, OpCall&) -> OpResult {
  return reply(get_frozen_pos());
});

VELMORA_BACKTEST_OPERATION("get_frozen_margin", [](TraderBackTestApi&, OpCall&) -> OpResult {
  return reply(get_frozen_amount());
});

// A rate record of the request's instrument.
template <RateRecord record>
OpResult rate_reply(TraderBackTestApi& s, OpCall& c) {
  return key_error_on_unknown([&] { return reply(rate_record(s, record, id_arg(c, 0))); });
}

VELMORA_BACKTEST_OPERATION("get_symbol_marginrate", &rate_reply<&symbol_marginrate>);
VELMORA_BACKTEST_OPERATION("get_symbol_commission", &rate_reply<&symbol_commission>);
VELMORA_BACKTEST_OPERATION("get_option_marginrate", &rate_reply<&option_marginrate>);
VELMORA_BACKTEST_OPERATION("get_option_commission", &rate_reply<&option_commission>);

VELMORA_BACKTEST_OPERATION("get_option_magin", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  const std::string id = id_arg(c, 0);
  double price = 0.0;
  core::read_value(c.args.at(1), price, "InputPrice");
  return key_error_on_unknown([&]() -> OpResult { return reply(get_option_magin(s, id, price)); });
});

VELMORA_BACKTEST_OPERATION("get_trade_commission", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return reply(get_trade_commission(s, id_arg(c, 0), id_arg(c, 1, "TradeID")));
});

}  // namespace

}  // namespace velmora::korvane::backtest
