// The live session's trade desk: what the trade-return processing (fills/trade_processing.h) asks
// of the session. The session's trade-return consumer is the one every trading session runs
// (kernel/trade_return_loop.h), over this desk and the live rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/kernel/trading_hosts.h"
#include "korvane/rules/fills/trade_processing.h"

namespace velmora::korvane::trader {

class TraderApi;

// Rates may be asked of the front (block true): the processing calls those without data_lock.
class SessionTradeDesk final : public kernel::TradingDesk {
 public:
  explicit SessionTradeDesk(TraderApi& s);

  void push(answers::Event e) override;
  void query(const std::string& reqfuncname, const std::string& InstrumentID) override;
  std::string front_session() override;
  std::string next_com_trade_id() override;
  accounting::PositionTerms position_rates(const std::string& InstrumentID) override;
  ledger::PositionRecord fresh_position(const std::string& InstrumentID) override;
  double option_margin(const ledger::TradeRecord& t) override;
  ledger::MarginRates cached_margin(const std::string& InstrumentID) override;
  accounting::FillCharges charges(const std::vector<ledger::TradeRecord>& trades) override;
  // Order returns booked so far, and a wait for the next one: a trade waits for its order.
  std::uint64_t orders_booked() override;
  void await_order_returns(std::uint64_t through,
                           std::chrono::steady_clock::time_point deadline) override;
  void await_order(std::uint64_t seen, double seconds) override;
  // After a worker's failure the order side books what it was given before its stop item; a
  // Release or a lost front books nothing more.
  bool await_last_orders(std::chrono::steady_clock::time_point deadline) override;
  // A lost front empties the order book: the trade is parked rather than waited for.
  bool stopping() override;
  // Its Release, not a worker's failure: after a failure a parked fill is still booked.
  bool session_ended() override;
  fills::DetailLoad detail_load() override;
  // The loads of the position books once logged in (detail_reload.h).
  bool await_detail_load(std::uint64_t seq, const ctp::CThostFtdcTradeField& t,
                         std::chrono::steady_clock::time_point arrival) override;
  void reload_details() override;

 private:
  TraderApi& s_;
};

}  // namespace velmora::korvane::trader
