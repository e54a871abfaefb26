#include "korvane/sessions/live/progress.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/console.h"
#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using namespace requests;

namespace {

constexpr std::array<std::string_view, 5> kSpinner{"", "|", "/", "—", "\\"};

// The spinner moves on at most this often: a redraw takes the GIL and flushes the console, which
// once per answer record cost more than the record, and an eye sees no faster spinner anyway.
constexpr std::chrono::milliseconds kRedrawEvery{50};

}  // namespace

void progress_start(TraderApi& s) {
  s.requests_->progresss = 1;
  s.requests_->drawn_at.reset();
}

void progress_off(TraderApi& s) { s.requests_->progresss = 0; }

void progress_step(TraderApi& s) {
  if (s.is_login || s.Disconnected) return;
  int st = s.requests_->progresss.load();
  if (st == 0) return;
  const auto now = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point>& drawn_at = s.requests_->drawn_at;
  if (drawn_at && now - *drawn_at < kRedrawEvery) return;
  drawn_at = now;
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

}  // namespace velmora::korvane::trader
