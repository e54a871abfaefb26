/*
 * Answers the trade processing from the backtest's own books and rates. Position lookups go
 * through one helper, whose failure position_rates turns into default terms while fresh_position
 * lets it reach the caller. Locking differs by method: next_com_trade_id relies on the lock its
 * caller holds, while charges takes data_lock itself for the margin sum.
 */
#include "korvane/sessions/backtest/trade_desk.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "core/text.h"
#include "korvane/sessions/backtest/positions_and_fees.h"
#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/answer_forms.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::backtest {

namespace {

ledger::PositionRecord stored_position(TraderBackTestApi& s, const std::string& InstrumentID) {
  // get_position may also answer with a whole PositionBook; std::get then throws
  // std::bad_variant_access instead of returning a record.
  return std::get<ledger::PositionRecord>(get_position(s, InstrumentID));
}

}  // namespace

BacktestTradeDesk::BacktestTradeDesk(TraderBackTestApi& s) : TradingDesk(s), s_(s) {}

void BacktestTradeDesk::push(trader::answers::Event e) {
  std::optional<kernel::Delivery::Targets> to;
  // The GIL is taken just to resolve the channels, since the session's push must be called without
  // it.
  with_gil([&] { to = s_.targets(); });
  s_.push(*to, kernel::Payload::Event, kernel::answer_event(std::move(e)));
}

std::string BacktestTradeDesk::next_com_trade_id() {
  // The caller holds data_lock.
  for (const auto& [k, c] : s_.ledger.PositionCombineDetailDict)
    if (std::optional<long long> n = ledger::blank_free_number(c.ComTradeID))
      com_trade_id_ = std::max(com_trade_id_, *n);
  // The raised counter is kept, so an id given but not yet booked is not given twice: with 7 the
  // largest in the books and the counter at 3 this gives 8, then 9. Ids that are not numbers are
  // passed over.
  return std::to_string(++com_trade_id_);
}

accounting::PositionTerms BacktestTradeDesk::position_rates(const std::string& InstrumentID) {
  try {
    const ledger::PositionRecord p = stored_position(s_, InstrumentID);
    accounting::PositionTerms t;
    t.margin_rate_long = p.margin_rate_long;
    t.margin_rate_short = p.margin_rate_short;
    t.margin_volume_long = p.margin_volume_long;
    t.margin_volume_short = p.margin_volume_short;
    return t;
  } catch (const std::exception& e) {
    // The booking notes the trades it cannot value; the rates are only missing here.
    s_.log(core::now_str() + " -成交合约" + InstrumentID + "的持仓费率无法取得:" + e.what() + "\n",
           false);
    return {};
  }
}

ledger::PositionRecord BacktestTradeDesk::fresh_position(const std::string& InstrumentID) {
  return stored_position(s_, InstrumentID);
}

double BacktestTradeDesk::option_margin(const ledger::TradeRecord& t) {
  return get_option_magin(s_, t.InstrumentID, t.Price);
}

ledger::MarginRates BacktestTradeDesk::cached_margin(const std::string& InstrumentID) {
  return s_.rates.margin(InstrumentID);
}

accounting::FillCharges BacktestTradeDesk::charges(const std::vector<ledger::TradeRecord>& trades) {
  accounting::FillCharges c;
  {
    std::lock_guard lk(s_.ledger.data_lock);
    c.CurrMargin = positions_margin(s_.ledger.Position);
  }
  for (const ledger::TradeRecord& t : trades) {
    try {
      // A throw leaves the sum as it was: charges of 2.5, a failure and 3.0 add up to 5.5.
      c.commission += get_trade_commission(s_, t.InstrumentID, t.TradeID);
    } catch (const std::exception& e) {
      // A trade without rates to charge it at (its instrument has no record) is still filed
      // and pushed; only its commission is left out of the funds, and the log says so.
      s_.log(core::now_str() + " -成交" + t.trade_id + "的手续费无法计算,未计入资金:" + e.what() +
                 "\n",
             true);
    }
  }
  return c;
}

bool BacktestTradeDesk::stopping() { return s_.closing() || !s_.is_login; }

}  // namespace velmora::korvane::backtest
