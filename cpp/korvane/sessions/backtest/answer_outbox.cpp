#include "korvane/sessions/backtest/answer_outbox.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <utility>

#include "korvane/sessions/backtest/positions_and_fees.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/answer_forms.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/served_call.h"

namespace velmora::korvane::backtest {

namespace answers = trader::answers;

BacktestOutbox::BacktestOutbox(TraderBackTestApi& s) : TradingOutbox(s), s_(s) {}

void BacktestOutbox::queue_request(const answers::Query&) {}

bool BacktestOutbox::sends_queries() { return false; }

bool BacktestOutbox::local_req(std::optional<int> n) {
  return n && s_.queries.on_road() == n && s_.queries.request(n);
}

bool BacktestOutbox::no_back(std::optional<int> n) {
  return request_flag(s_.queries.request(n), "no_back");
}

std::optional<std::string> BacktestOutbox::request_text(std::optional<int> n,
                                                        const std::string& key) {
  return backtest::request_text(s_.queries.request(n), key.c_str());
}

void BacktestOutbox::hand_back(std::optional<int> n, std::any result) {
  // `_ReturnData` is one channel for every caller: a result nobody waits for (no caller asked
  // for it, or its request is off the road) would be read by the next caller as its own.
  if (!local_req(n) || !request_flag(s_.queries.request(n), "wait_return")) return;
  if (linkwell::NativePtr r = kernel::answer_result(result)) s_.ReturnData->put_native(std::move(r));
}

void BacktestOutbox::stop_progress() { s_.queries.progresss = false; }

void BacktestOutbox::push_event(answers::Event e) {
  s_.delivery.ReqBack(kernel::answer_event(std::move(e)), kernel::Payload::Event);
}

void BacktestOutbox::answer_user(bool value) {
  s_.delivery.ReqBack(kernel::reply(value), kernel::Payload::Answer);
}

// The replay alone feeds the quote thread: a snapshot taken now would mark the positions to a
// moment the replay has not reached. It stays in the snapshot book and goes to its caller.
void BacktestOutbox::put_quote(const trader::ledger::QuoteRecord&) {}

void BacktestOutbox::subscribe(std::vector<std::string>) {}

// A snapshot is taken as the exchange sent it, and is the instrument's latest quote as well;
// every funds record is merged; the whole position cache follows each detail answer; a spread's
// broker position has its own computed; an empty book writes no file; the days to expiry count
// from the moment of the answer, and an instrument gets no class.
answers::AnswerTerms BacktestOutbox::terms() {
  return {.clear_unbacked_prices = false,
          .snapshot_into_quotes = true,
          .every_currency = true,
          .details_push_all = true,
          .spread_position_refreshed = true,
          .empty_books_written = false,
          .expiry_from_moment = true,
          .instrument_class = false};
}

// {"quote": snapshot, "return": True}, to the user's quote channel.
void BacktestOutbox::push_snapshot(const trader::ledger::QuoteRecord& q) {
  s_.delivery.ReqBack(
      kernel::message([q] { return nanobind::object(kernel::event("quote", kernel::to_python(q))); }),
      kernel::Payload::Quote);
}

void BacktestOutbox::refresh_position(const std::string& id) {
  // A backtest's position record is its book: the refresh only makes sure there is one.
  try {
    get_position(s_, id);
  } catch (const std::exception& e) {
    s_.log(answers::position_failure_line(id, e));
  }
}

// Every record of the book is as current as the last quote left it.
void BacktestOutbox::refresh_positions() {}

void BacktestOutbox::set_session_ids(const std::string& FrontID, const std::string& SessionID) {
  std::lock_guard lk(s_.ledger.data_lock);
  s_.queries.FrontID = FrontID;
  s_.queries.SessionID = SessionID;
}

std::string BacktestOutbox::front_session() {
  std::lock_guard lk(s_.ledger.data_lock);
  return s_.queries.FrontID.value_or("None") + "_" + s_.queries.SessionID.value_or("None");
}

void BacktestOutbox::raise_order_ref(long long at_least) {
  std::lock_guard lk(s_.ledger.data_lock);
  int& ref = s_.counters.OrderRef;
  if (at_least > ref) ref = static_cast<int>(std::min<long long>(at_least, INT_MAX));
}

// A backtest forms no exchange combinations: it keeps no combination counter.
void BacktestOutbox::raise_com_trade_id(long long) {}

void BacktestOutbox::adopt_front_limits() {}

// A backtest's cache file is out of date after 20:00 and after 08:00.
trader::market::CacheHours BacktestOutbox::instrument_cache_hours() { return {20, 8}; }

}  // namespace velmora::korvane::backtest
