#include "korvane/kernel/session_log.h"

#include <optional>
#include <utility>

#include "core/text.h"
#include "korvane/foundation/logs_txt.h"
#include "korvane/kernel/lock_wait.h"

namespace velmora::korvane::kernel {

void SessionLog::write_queued() {
  for (;;) {
    std::optional<Line> line;
    {
      std::lock_guard lk(m_);
      if (queued_.empty()) {
        any_ = false;
        return;
      }
      line = std::move(queued_.front());
      queued_.pop_front();
    }
    foundation::logs_txt_on(line->day, line->text, line->folder, line->print);
  }
}

void SessionLog::write(const std::string& folder, const std::string& text, bool print) {
  std::lock_guard lk(lock_);
  if (any_) write_queued();
  foundation::logs_txt(text, folder, print);
}

void SessionLog::queue(const std::string& folder, const std::string& text, bool print) {
  std::lock_guard lk(m_);
  queued_.push_back({core::today_str(), folder, text, print});
  any_ = true;
}

void SessionLog::write_soon(const std::string& folder, const std::string& text, bool print) {
  queue(folder, text, print);
  try_flush();
}

void SessionLog::flush() {
  if (!any_) return;
  std::lock_guard lk(lock_);
  write_queued();
}

bool SessionLog::try_flush() {
  if (!any_) return true;
  std::unique_lock lk(lock_, std::try_to_lock);
  if (!lk.owns_lock()) return false;
  write_queued();
  return true;
}

std::size_t SessionLog::settle(double seconds) {
  if (!any_) return 0;
  if (take_within(lock_, seconds)) {
    std::lock_guard lk(lock_, std::adopt_lock);
    write_queued();
    return 0;
  }
  std::lock_guard lk(m_);
  const std::size_t lost = queued_.size();
  queued_.clear();
  any_ = false;
  return lost;
}

}  // namespace velmora::korvane::kernel
