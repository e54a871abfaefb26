// The session's life on its front: the API calls, the connection and its
// login, the outage, the watchdog of the first connection, and the user's
// result channels.
#include <nanobind/nanobind.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

#include "core/console.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/python_calls.h"
#include "korvane/kernel/return_code.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace velmora::korvane::marketdata {

namespace nb = nanobind;

namespace {

std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

bool refused(const ctp::CThostFtdcRspInfoField* info) { return info && info->ErrorID != 0; }

}  // namespace

void MdApi::RegisterFront() {
  for (const std::string& addr : MdFrontAddr_) CMdApi_->RegisterFront(addr.c_str());
}

void MdApi::RegisterSpi() { CMdApi_->RegisterSpi(this); }

void MdApi::Init() { CMdApi_->Init(); }

void MdApi::Join() {
  if (ctp::CThostFtdcMdApi* a = api()) a->Join();
}

void MdApi::release_api() {
  {
    std::lock_guard lk(release_lock_);
    if (released_.exchange(true)) return;
    if (CMdApi_) CMdApi_->Release();
  }
  // No login follows: workers waiting for one end now, whichever route released the API.
  login_bell.ring();
}

void MdApi::OnFrontConnected() {
  core::py_print(core::now_seconds_str() +
                 " -行情地址连接成功,网络完成3次握手最低延时: " + fixed3(lat) + " ms");
  ctp::CThostFtdcReqUserLoginField req{};
  req.BrokerID = BrokerID;
  req.UserID = UserID;
  req.Password = Password;
  req.UserProductInfo = "";
  const int n = next_request_id();
  ctp::CThostFtdcMdApi* a = api();
  const int code = a ? a->ReqUserLogin(&req, n) : -1;
  const std::string line =
      core::now_str() + " -请求登录行情账户:" + kernel::return_code_text(code) + "\n";
  log(line, false);
  if (code != 0) core::py_print(line);
  // Releases the watchdog if it still waits for the first connection.
  TimeFrequency->chan().clear();
  Disconnected = false;
}

void MdApi::OnFrontDisconnected(int nReason) {
  is_login = false;
  if (!Disconnected) {
    // A code the table does not know is logged all the same.
    const std::string reason = kernel::disconnect_reason(nReason).value_or("未知原因");
    log(core::now_seconds_str() + " -行情连接失败,错误原因:" + std::to_string(nReason) + "-" +
        reason + "\n");
  }
  Disconnected = true;
}

// A refusal is reported on "ans_queue"; the next connection logs in again.
void MdApi::OnRspUserLogin(ctp::CThostFtdcRspUserLoginField* pRspUserLogin,
                           ctp::CThostFtdcRspInfoField* pRspInfo, int, bool bIsLast) {
  if (refused(pRspInfo)) {
    log(core::now_str() + " -登录行情账户失败,错误信息:" + pRspInfo->ErrorMsg + "\n");
    report_login(false);
    return;
  }
  if (!bIsLast) return;
  log(core::now_str() + " -行情登录成功\n");
  if (is_login) return;
  {
    std::lock_guard lk(state_lock);
    // An answer without its record leaves the day as it was.
    if (pRspUserLogin) TradingDay = pRspUserLogin->TradingDay;
  }
  // The earlier connection's instruments are taken and queued before the
  // login shows: requests waiting for it go behind them, and a user who
  // subscribes on the outcome is not subscribed a second time by them.
  const Booked again = book.resubscription();
  for (auto& item : batches(false, again.ids, again.booking))
    sendReqQryqueue->put_native(std::move(item));
  is_login = true;
  report_login(true);
  login_bell.ring();
}

void MdApi::report_login(bool ok) {
  nb::gil_scoped_acquire gil;
  try {
    delivery.ReqBack(nb::bool_(ok), nb::bool_(false));
  } catch (nb::python_error& e) {
    // A user's channel that refuses the outcome must not end the callback.
    log(core::now_str() + " -行情登录结果无法送达:" + kernel::python_error_text(e) + "\n");
  }
}

// Waits for the first connection to empty the flow controller's full slot.
void MdApi::init_notify() {
  try {
    if (TimeFrequency->put_native(kernel::token_message(),
                                  linkwell::deadline_after(core::settings().connect_watchdog)))
      return;
  } catch (const std::exception&) {
    // Any failure of the put counts as no connection.
  }
  const std::string line = core::now_str() + " -行情连接超时,请检查网络\n";
  log(line);
  throw std::runtime_error(line);
}

}  // namespace velmora::korvane::marketdata
