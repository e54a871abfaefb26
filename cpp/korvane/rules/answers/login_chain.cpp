// The login chain: authentication, login and settlement confirmation, each
// answer queueing the next request; the confirmation starts the loading.
#include <charconv>
#include <mutex>
#include <string>

#include "core/text.h"
#include "korvane/rules/answers/answer.h"

namespace velmora::korvane::trader::answers {

namespace {

// MaxOrderRef as the front sends it: decimal digits, possibly padded with blanks.
std::optional<long long> order_ref_number(const std::string& text) {
  std::size_t b = text.find_first_not_of(' ');
  std::size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  long long v = 0;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  auto [p, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || p != last) return std::nullopt;
  return v;
}

// The line of a stalled start-up: what stopped it, then what comes next.
std::string startup_line(const std::string& what, const char* then) {
  return core::now_str() + " -初始化未完成:" + what + then + "\n";
}

}  // namespace

std::string unanswered_startup_line(const std::string& what) {
  return startup_line(what, ",若响应随后到达仍将完成初始化,否则等待重新连接后重试");
}

std::string stalled_startup_line(const std::string& what) {
  return startup_line(what, ",等待重新连接后重试");
}

void report_stalled_startup(Outbox& out, const std::string& what) {
  out.log(stalled_startup_line(what));
  out.push_event(InitErrorEvent{what});
}

// The answers of a lost connection's chain go no further: the next connection authenticates,
// logs in and confirms anew, and its identity and order references are the ones that count. Each
// handler looks with data_lock held, as it changes the session: a drop while it waited for the
// lock (a user holding it) is seen, and nothing of the lost chain is written.
void on_authenticate(ledger::Ledger& books, Outbox& out, Answer& a) {
  if (!a.bIsLast) return;
  std::lock_guard lk(books.data_lock);
  if (out.of_lost_connection()) return;
  out.log(core::now_str() + " -身份认证成功\n");
  out.queue_request(query("ReqUserLogin"));
}

void on_user_login(ledger::Ledger& books, Outbox& out, Answer& a) {
  if (!a.bIsLast) return;
  // The order sender keys its inserts by the session's ids while the answer arrives.
  std::lock_guard lk(books.data_lock);
  if (out.of_lost_connection()) return;
  const auto* r = a.rsp<ctp::CThostFtdcRspUserLoginField>();
  if (!r) {
    // Without the session's identity no order could be keyed: the session
    // stays logged out until the next connection logs in again.
    report_stalled_startup(out, a.reqoper + "失败,数据为空");
    return;
  }
  out.log(core::now_str() + " -账户登录成功,等待初始化\n");
  out.set_session_ids(std::to_string(r->FrontID), std::to_string(r->SessionID));
  books.TradingDay = r->TradingDay;
  std::optional<long long> max_ref = order_ref_number(r->MaxOrderRef);
  if (!max_ref) {
    out.log(core::now_str() + " -账户登录返回的最大报单引用无法识别:" + r->MaxOrderRef + "\n");
  } else {
    out.raise_order_ref(*max_ref);
  }
  out.queue_request(query("ReqSettlementInfoConfirm"));
}

void on_settlement_info(ledger::Ledger& books, Outbox& out, Answer& a) {
  if (!a.bIsLast) return;
  std::lock_guard lk(books.data_lock);
  if (out.of_lost_connection()) return;
  out.log(core::now_str() + " -查询结算单成功\n", false);
  out.queue_request(query("ReqSettlementInfoConfirm"));
}

void on_settlement_confirm(ledger::Ledger& books, Outbox& out, Answer& a) {
  if (!a.bIsLast) return;
  // The instrument step empties the detail books and queues the loads under the same hold.
  std::lock_guard lk(books.data_lock);
  if (out.of_lost_connection()) return;
  out.log(core::now_str() + " -确认结算单成功\n", false);
  instrument_step(books, out, a.files);
}

}  // namespace velmora::korvane::trader::answers
