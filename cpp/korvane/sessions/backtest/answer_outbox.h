// The backtest's side of the answer handlers' outbox (rules/answers/outbox.h), for the live
// query-answer consumer run over the backtest's books. A backtest has no front: the queries the
// handlers queue are not sent (its books are its own, and nothing would answer them), it has no
// request limits to learn and no market-data side to subscribe, and its quote channel carries
// the replay alone. Results go to `_ReturnData` for a caller that waits on a request the
// backtest's query sender numbered; events and answers go to the user as the live session's do.
#pragma once

#include "korvane/kernel/trading_hosts.h"
#include "korvane/rules/answers/outbox.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

class BacktestOutbox final : public kernel::TradingOutbox {
 public:
  explicit BacktestOutbox(TraderBackTestApi& s);

  void queue_request(const trader::answers::Query& q) override;
  bool sends_queries() override;
  bool local_req(std::optional<int> n) override;
  bool no_back(std::optional<int> n) override;
  std::optional<std::string> request_text(std::optional<int> n, const std::string& key) override;
  void hand_back(std::optional<int> n, std::any result) override;
  void stop_progress() override;

  void push_event(trader::answers::Event e) override;
  void answer_user(bool value) override;
  void put_quote(const trader::ledger::QuoteRecord& q) override;
  void subscribe(std::vector<std::string> ids) override;
  trader::answers::AnswerTerms terms() override;
  void push_snapshot(const trader::ledger::QuoteRecord& q) override;

  void refresh_position(const std::string& id) override;
  void refresh_positions() override;
  void set_session_ids(const std::string& FrontID, const std::string& SessionID) override;
  std::string front_session() override;
  void raise_order_ref(long long at_least) override;
  void raise_com_trade_id(long long at_least) override;
  void adopt_front_limits() override;
  trader::market::CacheHours instrument_cache_hours() override;

 private:
  TraderBackTestApi& s_;
};

}  // namespace velmora::korvane::backtest
