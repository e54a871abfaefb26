// The live session's side of a dispatcher: its login, its table of operations, its routes and
// its log.
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/live/dispatchers.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

bool ServedChannel::wait_login() {
  return s_.login_bell.wait(s_.is_login, [this] { return s_.released(); });
}

std::optional<kernel::OpResult> ServedChannel::serve(kernel::RequestItem& item, nanobind::handle dict) {
  // The session marks its own requests with these; from a user's dict they would keep a caller's
  // answer back (no_back) or its log lines (no_log), or open a wait nobody takes (wait_return).
  // They stay in the user's dict, unread.
  for (const char* key : {"no_back", "no_log", "wait_return"}) item.values.erase(key);
  take_cut_off();
  std::optional<kernel::OpResult> r = requests::operations().serve(s_, channel_, item, dict);
  // A Release ended what the operation waited for: whatever it made of that, its user learns
  // that the session was released.
  if (take_cut_off()) throw kernel::Refusal{kCutOffText};
  return r;
}

void ServedChannel::answer(const linkwell::NativePtr& payload) {
  s_.delivery.ReqBack(payload, route_);
}

void ServedChannel::log(const std::string& line) { s_.log(line); }

void ServedChannel::log_soon(const std::string& line) { s_.log_soon(line); }

kernel::GetFailed ServedChannel::after_failed_get() {
  return s_.closing() || s_.released() ? kernel::GetFailed::Stop : kernel::GetFailed::ReadAgain;
}

}  // namespace velmora::korvane::trader
