/*
 * Writes a session's log lines in order although some threads may not wait for the file lock.
 * lock_ covers the writing and m_ only the queue, so queuing a line does not wait for a file or
 * the console. The writing methods drain the queue under lock_ and differ in how long they wait
 * for it; any_ lets them skip the lock when nothing is queued.
 */
#include "korvane/kernel/session_log.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "core/text.h"
#include "korvane/foundation/logs_txt.h"
#include "korvane/kernel/lock_wait.h"

namespace velmora::korvane::kernel {

namespace {
// One flag per thread, shared by all logs that thread lets go of.
thread_local bool writes_at_let_go = true;
}  // namespace

// Keeps the earlier value, so the end of a nested guard leaves the outer one in force.
SessionLog::NoWritesAtLetGo::NoWritesAtLetGo() : was_(writes_at_let_go) {
  writes_at_let_go = false;
}

SessionLog::NoWritesAtLetGo::~NoWritesAtLetGo() { writes_at_let_go = was_; }

void SessionLog::at_let_go(void* self) noexcept {
  auto* log = static_cast<SessionLog*>(self);
  if (!log->any_ || !writes_at_let_go) return;
  try {
    log->try_flush();
  } catch (const std::exception& e) {
    // A line that cannot be written is lost; the thread letting go of the lock goes on.
    std::fputs((core::now_str() + " -日志写入失败:" + e.what() + "\n").c_str(), stderr);
  }
}

void SessionLog::write_queued() {
  for (;;) {
    std::optional<Line> line;
    {
      std::lock_guard lk(m_);
      if (queued_.empty()) {
        // Cleared under m_, which queue() also holds to set it, so a line added meanwhile cannot
        // be left behind with any_ false.
        any_ = false;
        return;
      }
      line = std::move(queued_.front());
      // Removed before it is written: if the write throws, this line is gone and the later ones
      // stay queued.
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
  // Queued first even when the lock is free, so it cannot overtake older lines.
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
  // A holder letting go meanwhile writes the lines, or the lock is found free here.
  core::ReentrantMutex::let_go_asked();
  std::unique_lock lk(lock_, std::try_to_lock);
  if (!lk.owns_lock()) return false;
  write_queued();
  return true;
}

bool SessionLog::flush_within(double seconds) {
  if (try_flush()) return true;
  if (!take_within(lock_, seconds)) return false;
  std::lock_guard lk(lock_, std::adopt_lock);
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
  // The holder of lock_ may still be draining, so only m_ is taken; a line it has already popped
  // is not counted as lost.
  std::lock_guard lk(m_);
  const std::size_t lost = queued_.size();
  queued_.clear();
  any_ = false;
  return lost;
}

}  // namespace velmora::korvane::kernel
