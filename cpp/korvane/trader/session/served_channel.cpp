// The live session's side of a dispatcher: its login, its table of operations, its routes and
// its log.
#include <chrono>
#include <thread>

#include "core/settings.h"
#include "korvane/trader/requests/operations.h"
#include "korvane/trader/session/dispatchers.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

bool ServedChannel::wait_login() {
  while (!s_.is_login) {
    if (s_.released()) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(core::settings().login_poll));
  }
  return true;
}

std::optional<desk::OpResult> ServedChannel::serve(desk::RequestItem& item, nanobind::handle dict) {
  return requests::operations().serve(s_, channel_, item, dict);
}

void ServedChannel::answer(const linkwell::NativePtr& payload) {
  s_.delivery.ReqBack(payload, route_);
}

void ServedChannel::log(const std::string& line) { s_.log(line); }

}  // namespace velmora::korvane::trader
