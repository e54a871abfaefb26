// The login chain: authentication, login and settlement confirmation, each
// answer queueing the next request; the confirmation starts the loading.
#include <charconv>
#include <string>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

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

}  // namespace

void report_stalled_startup(TraderApi& api, const std::string& what) {
  std::string text = core::now_str() + " -初始化未完成:" + what + ",等待重新连接后重试\n";
  api.log(text);
  push_event(api, message([what] {
               nb::str v(what.data(), what.size());
               return nb::object(event("init_error", v));
             }));
}

void on_authenticate(TraderApi& api, Answer& a) {
  if (!a.bIsLast) return;
  api.log(core::now_str() + " -身份认证成功\n");
  queue_request(api, "ReqUserLogin", new_request());
}

void on_user_login(TraderApi& api, Answer& a) {
  if (!a.bIsLast) return;
  const auto* r = a.rsp<ctp::CThostFtdcRspUserLoginField>();
  if (!r) {
    // Without the session's identity no order could be keyed: the session
    // stays logged out until the next connection logs in again.
    report_stalled_startup(api, a.reqoper + "失败,数据为空");
    return;
  }
  api.log(core::now_str() + " -账户登录成功,等待初始化\n");
  {
    // The order sender keys its inserts by these while the answer arrives.
    std::lock_guard lk(api.ledger.data_lock);
    api.FrontID_ = std::to_string(r->FrontID);
    api.SessionID_ = std::to_string(r->SessionID);
    api.ledger.TradingDay = r->TradingDay;
  }
  std::optional<long long> max_ref = order_ref_number(r->MaxOrderRef);
  if (!max_ref) {
    api.log(core::now_str() + " -账户登录返回的最大报单引用无法识别:" + r->MaxOrderRef + "\n");
  } else {
    long long cur = api.OrderRef_.load();
    while (*max_ref > cur && !api.OrderRef_.compare_exchange_weak(cur, *max_ref)) {
    }
  }
  queue_request(api, "ReqSettlementInfoConfirm", new_request());
}

void on_settlement_info(TraderApi& api, Answer& a) {
  if (!a.bIsLast) return;
  api.log(core::now_str() + " -查询结算单成功\n", false);
  queue_request(api, "ReqSettlementInfoConfirm", new_request());
}

void on_settlement_confirm(TraderApi& api, Answer& a) {
  if (!a.bIsLast) return;
  api.log(core::now_str() + " -确认结算单成功\n", false);
  instrument_step(api, a.files);
}

}  // namespace velmora::korvane::trader::books
