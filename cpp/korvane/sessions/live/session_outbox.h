// The live session's side of the answer handlers' outbox: queries go to the
// request engine, events and answers to the user's channels in Notify (their
// Python form made when a reader takes them), log lines to the session's log.
#pragma once

#include <cstdint>

#include "korvane/kernel/delivery.h"
#include "korvane/kernel/trading_hosts.h"
#include "korvane/rules/answers/outbox.h"

namespace velmora::korvane::trader {

class TraderApi;

class SessionOutbox final : public kernel::TradingOutbox {
 public:
  // connection: the front connection whose start-up chain the queued
  // requests continue (that of the answered request; 0 for none), so that
  // they are not sent once that connection is lost, and that only that
  // connection's own answers take its start-up further. sent_on: the
  // connection the answered request was sent on (0: none).
  SessionOutbox(TraderApi& api, int connection, int sent_on = 0);

  void queue_request(const answers::Query& q) override;
  bool sends_queries() override;
  bool repeat_startup_step(const std::string& step, int most) override;
  bool load_unsettled(std::optional<int> n) override;
  bool takes_detail_load(answers::Answer& a, bool superseded) override;
  bool local_req(std::optional<int> n) override;
  bool no_back(std::optional<int> n) override;
  std::optional<std::string> request_text(std::optional<int> n, const std::string& key) override;
  void hand_back(std::optional<int> n, std::any result) override;
  void stop_progress() override;

  void push_event(answers::Event e) override;
  void answer_user(bool value) override;
  void put_quote(const ledger::QuoteRecord& q) override;
  void subscribe(std::vector<std::string> ids) override;

  bool continues_startup() override;
  bool of_lost_connection() override;
  bool completes_startup() override;
  bool reloads_orders(std::optional<int> n) override;
  std::uint64_t order_returns_booked() override;
  void startup_query_failed(std::optional<int> n, const std::string& reqfuncname,
                            const std::string& what, bool timed_out) override;
  bool superseded(std::optional<int> n) override;
  bool replaces_partial_load(std::optional<int> n) override;
  bool older_than_fills(std::optional<int> n, bool last) override;
  bool row_older_than_fills(std::optional<int> n, const std::string& InstrumentID) override;
  void startup_answer_loaded(std::optional<int> n) override;
  bool trades_held_by_details(std::optional<int> n) override;
  void startup_answer_ended(std::optional<int> n) override;
  bool set_logged_in() override;
  bool tell_startup_complete(const std::string& line) override;

  void refresh_position(const std::string& id) override;
  void refresh_positions() override;
  void set_session_ids(const std::string& FrontID, const std::string& SessionID) override;
  std::string front_session() override;
  void raise_order_ref(long long at_least) override;
  void raise_com_trade_id(long long at_least) override;
  void adopt_front_limits() override;
  bool save_positions_later() override;
  market::CacheHours instrument_cache_hours() override;

 private:
  // Hands a payload to the user's Notify channels; a channel that fails is logged.
  void deliver(const linkwell::NativePtr& payload, kernel::Payload kind);
  // Runs a put on a user's channel; what it raises is logged.
  template <class F>
  void guarded(F&& put);

  TraderApi& api_;
  int connection_;
  // The connection the answer belongs to: the one its request was sent on; a start-up request's
  // chain's, when it was never sent (as the test module hands over answers).
  int answered_on_;
};

}  // namespace velmora::korvane::trader
