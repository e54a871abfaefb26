// The live session's side of a dispatcher: its login, its table of operations, its routes and
// its log.
#include "korvane/desk/login_wait.h"
#include "korvane/trader/requests/operations.h"
#include "korvane/trader/session/dispatchers.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

bool ServedChannel::wait_login() {
  return desk::wait_login(s_.is_login, [this] { return s_.released(); });
}

std::optional<desk::OpResult> ServedChannel::serve(desk::RequestItem& item, nanobind::handle dict) {
  return requests::operations().serve(s_, channel_, item, dict);
}

void ServedChannel::answer(const linkwell::NativePtr& payload) {
  s_.delivery.ReqBack(payload, route_);
}

void ServedChannel::log(const std::string& line) { s_.log(line); }

}  // namespace velmora::korvane::trader
