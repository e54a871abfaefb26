// The money operations served from the user's request channel: the rate lookups, the value of one
// option contract, trade commission, frozen margin, frozen close volumes and the order-risk
// counters. Each calls the function the session's Python method calls, with the request's values.
#include <optional>
#include <string>

#include "core/text.h"
#include "korvane/kernel/op_args.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/live/money_operations.h"
#include "korvane/sessions/live/rate_answers.h"
#include "korvane/sessions/live/rate_lookups.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

using kernel::instrument_text;
using requests::OpCall;
using requests::OpResult;
using requests::reply;

// InputPrice, UnderlyingPrice and HedgeFlag as the trade-cost query takes them.
TradeCostQuery cost_query(const OpCall& c) { return {c.args[1], c.args[2], c.args[3]}; }

}  // namespace

std::string not_held_line(TraderApi& s, const std::string& InstrumentID, const char* what) {
  std::string line = core::now_str() + " -期权" + InstrumentID + "不在合约表中,无法计算" + what + "\n";
  s.log(line);
  return line;
}

VELMORA_OPERATION(Requests, "get_symbol_commission", [](TraderApi& s, OpCall& c) {
  return reply(rates_answer(get_symbol_commission(s, instrument_text(c.args[0]), c.block)));
});

VELMORA_OPERATION(Requests, "get_symbol_marginrate", [](TraderApi& s, OpCall& c) {
  return reply(margin_answer(get_symbol_marginrate(s, instrument_text(c.args[0]), c.block)));
});

VELMORA_OPERATION(Requests, "get_option_commission", [](TraderApi& s, OpCall& c) {
  return reply(
      option_commission_answer(get_option_commission(s, instrument_text(c.args[0]), c.block)));
});

VELMORA_OPERATION(Requests, "get_option_marginrate", [](TraderApi& s, OpCall& c) {
  return reply(trade_cost_answer(
      get_option_marginrate(s, instrument_text(c.args[0]), cost_query(c), c.block)));
});

VELMORA_OPERATION(Requests, "get_option_magin", [](TraderApi& s, OpCall& c) -> OpResult {
  const std::string id = instrument_text(c.args[0]);
  kernel::number_of(c.args[1], "InputPrice must be a number or a polars expression");
  std::optional<double> r = get_option_magin(s, id, cost_query(c), c.block);
  if (!r) return reply(not_held_line(s, id, "保证金"));
  return reply(*r);
});

VELMORA_OPERATION(Requests, "get_trade_commission", [](TraderApi& s, OpCall& c) {
  accounting::TradeSelection sel{instrument_text(c.args[0]), instrument_text(c.args[1], "TradeID"),
                                 {}};
  return reply(get_trade_commission(s, sel, c.block));
});

VELMORA_OPERATION(Requests, "get_frozen_margin", [](TraderApi& s, OpCall& c) {
  return reply(get_frozen_margin(s, instrument_text(c.args[0]), c.block));
});

VELMORA_OPERATION(Requests, "get_frozen_pos", [](TraderApi& s, OpCall& c) {
  return reply(get_frozen_pos(s, instrument_text(c.args[0])));
});

VELMORA_OPERATION(Requests, "get_order_risk", [](TraderApi& s, OpCall& c) {
  return reply(get_order_risk(s, instrument_text(c.args[0])));
});

}  // namespace velmora::korvane::trader
