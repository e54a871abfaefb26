#include "korvane/sessions/live/own_thread.h"

#include "core/text.h"
#include "korvane/sessions/live/request_table.h"
#include "korvane/sessions/requests/send_line.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

bool on(const WorkerPtr& w) { return w && w->on_this_thread(); }

// The query sender or the answer consumer: every query, the start-up's among them, goes through
// both.
bool on_query_path(const TraderApi& s) { return on(s.sendreqqry) || on(s.sendrsp); }

// One of the session's workers while it holds data_lock (it calls a user's channel under it):
// no answer is applied and no insert is booked until it lets go, which it does only once the
// user's call returns.
bool own_worker_holding_lock(const TraderApi& s) {
  return s.ledger.data_lock.held_by_this_thread() && s.workers.on_a_worker();
}

}  // namespace

std::optional<entry::Refusal> order_blocked_here(TraderApi& s, std::string_view label,
                                                 bool insert) {
  const std::string head = " -" + std::string(label) + "失败,";
  // Read once: on these threads the login cannot come while the call is being made.
  if (!s.is_login && (on_query_path(s) || own_worker_holding_lock(s)))
    return entry::Refusal{head +
                              "登录尚未完成,委托须在登录后报送,而登录要等本线程(会话自身的线程)"
                              "返回;请在初始化完成后再" +
                              std::string(label),
                          ",参数:"};
  if (insert && own_worker_holding_lock(s))
    return entry::Refusal{head + "本线程是会话自身的线程且持有data_lock,报单须等该锁释放才能报送;"
                                 "请在其他线程报单",
                          ",参数:"};
  return std::nullopt;
}

bool query_refused_here(TraderApi& s, const std::string& reqfuncname, const requests::Request& kw) {
  if (!on_query_path(s) && !own_worker_holding_lock(s)) return false;
  const RequestKind* kind = find_request(reqfuncname);
  const std::string oper = kind ? std::string(kind->reqoper) : reqfuncname;
  // Queued when another thread holds data_lock: the query sender waits for no user's hold.
  s.log_soon(core::now_str() + " -" + oper +
        "失败,本线程是会话自身的线程,查询的响应要等本线程返回;请在其他线程查询,参数:" +
        requests::request_text(kw) + "\n");
  return true;
}

}  // namespace velmora::korvane::trader
