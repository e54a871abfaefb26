// What the trade-return processing (rules/fills/trade_processing.h) asks of a backtest session:
// its log, its user's channels, its position records and its own rates, which answer at once.
// Nothing is asked of a front: the queries a live session sends after a fill have nothing to ask
// here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/kernel/trading_hosts.h"
#include "korvane/rules/fills/trade_processing.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

class BacktestTradeDesk final : public kernel::TradingDesk {
 public:
  explicit BacktestTradeDesk(TraderBackTestApi& s);

  void push(trader::answers::Event e) override;
  void query(const std::string&, const std::string&) override {}
  // A backtest has no front session: both ids are none.
  std::string front_session() override { return "None_None"; }
  // One above the largest combination id the books hold or this desk gave.
  std::string next_com_trade_id() override;
  // The rates the position record of the instrument shows, the record being made and kept when
  // it is new.
  trader::accounting::PositionTerms position_rates(const std::string& InstrumentID) override;
  trader::ledger::PositionRecord fresh_position(const std::string& InstrumentID) override;
  double option_margin(const trader::ledger::TradeRecord& t) override;
  trader::ledger::MarginRates cached_margin(const std::string& InstrumentID) override;
  // Nothing frozen; the margin of the position records; each trade's commission by its TradeID
  // (one that cannot be had is logged and counts 0).
  trader::accounting::FillCharges charges(
      const std::vector<trader::ledger::TradeRecord>& trades) override;
  bool stopping() override;
  // Nothing loads the details of a backtest from an exchange.
  trader::fills::DetailLoad detail_load() override { return {}; }

 private:
  TraderBackTestApi& s_;
  long long com_trade_id_ = 0;
};

}  // namespace velmora::korvane::backtest
