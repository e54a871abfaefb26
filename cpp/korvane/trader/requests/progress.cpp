/*
 * Draws a start-up spinner on one console line from a counter on the request engine: 0 means off,
 * 1 to 4 pick the frame. A step draws only after a start, and not once logged in or disconnected.
 */
#include "korvane/trader/requests/progress.h"

#include <array>
#include <string>
#include <string_view>

#include "core/console.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

namespace {
constexpr std::array<std::string_view, 5> kSpinner{"", "|", "/", "—", "\\"};
}

void progress_start(TraderApi& s) { s.requests_->progresss = 1; }

void progress_off(TraderApi& s) { s.requests_->progresss = 0; }

void progress_step(TraderApi& s) {
  if (s.is_login || s.Disconnected) return;
  int st = s.requests_->progresss.load();
  if (st == 0) return;
  // A start leaves 1, so the first step draws frame 2, "/"; 4 % 4 + 1 wraps to 1, skipping the
  // empty frame 0.
  st = st % 4 + 1;  // "|" -> "/" -> "—" -> backslash -> "|"
  s.requests_->progresss = st;
  std::string line = "\r初始化中-";
  for (int i = 0; i < 6; ++i) {
    if (i) line += ' ';
    line += kSpinner[st];
  }
  line += "     ";
  core::py_write(line);
}

}  // namespace velmora::korvane::trader::requests
