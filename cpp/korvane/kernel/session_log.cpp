#include "korvane/kernel/session_log.h"

#include <optional>
#include <utility>

#include "core/text.h"
#include "korvane/foundation/logs_txt.h"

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

void SessionLog::write_soon(const std::string& folder, const std::string& text, bool print) {
  {
    std::lock_guard lk(m_);
    queued_.push_back({core::today_str(), folder, text, print});
    any_ = true;
  }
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

}  // namespace velmora::korvane::kernel
