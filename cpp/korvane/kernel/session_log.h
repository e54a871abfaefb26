// A session's dated log: each line is appended whole to its day's file in the session's log folder
// and printed, under the lock the session writes its files under (the trading session's
// data_lock, which its book files are written under too and which a user may hold as long as they
// like; the market-data session's own).
//
// A thread that must not wait for that lock (one holding what other requests need to go out, or
// about to tell a caller what came of its request) queues its line instead. Queued lines are
// written in the order they were queued, and before any line written after them, by whichever
// thread next writes or flushes under the lock, or lets go of its last hold of it (so a line
// queued while a user holds the lock is written as the user lets it go).
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "core/reentrant_mutex.h"

namespace velmora::korvane::kernel {

class SessionLog {
 public:
  explicit SessionLog(core::ReentrantMutex& lock) : lock_(lock) {}
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // For its lifetime, the thread that makes it writes no queued line as it lets go of the lock:
  // a thread whose callers must learn what came of their requests before anything a user can hold
  // up (the console). It writes them when it writes or flushes.
  class NoWritesAtLetGo {
   public:
    NoWritesAtLetGo();
    ~NoWritesAtLetGo();
    NoWritesAtLetGo(const NoWritesAtLetGo&) = delete;
    NoWritesAtLetGo& operator=(const NoWritesAtLetGo&) = delete;

   private:
    bool was_;
  };

  // Waits for the lock, then writes the queued lines and this one into folder's log of today.
  void write(const std::string& folder, const std::string& text, bool print);
  // Never waits for the lock: the line is written now when the lock is free, else queued (dated
  // today, whenever it is written).
  void write_soon(const std::string& folder, const std::string& text, bool print);
  // Only queues the line, for a thread that must not write now (one holding a lock that the
  // console must not hold up): the next write or flush writes it, before any line after it.
  void queue(const std::string& folder, const std::string& text, bool print);
  // Writes the queued lines, waiting for the lock; returns at once when none is queued.
  void flush();
  // Writes the queued lines when the lock is free; true when none is left.
  bool try_flush();
  // Writes the queued lines, waiting for the lock at most seconds; true when none is left. Lines
  // left are written by the holder as it lets the lock go.
  bool flush_within(double seconds);
  // From now on a thread that lets go of its last hold of the lock writes the queued lines, once
  // the lock is made and before other threads use it; stop_writing_at_let_go() before the lock is
  // destroyed or this log is.
  void write_at_let_go() { lock_.on_let_go(&SessionLog::at_let_go, this); }
  void stop_writing_at_let_go() { lock_.on_let_go(nullptr, nullptr); }
  // At the session's end: writes the queued lines if the lock comes free within seconds; else
  // they are lost, and their number is returned.
  std::size_t settle(double seconds);

 private:
  struct Line {
    std::string day, folder, text;
    bool print;
  };
  // Under lock_: writes the queued lines, oldest first.
  void write_queued();
  // The lock's let-go hook: the queued lines, when the lock is free.
  static void at_let_go(void* self) noexcept;

  core::ReentrantMutex& lock_;
  mutable std::mutex m_;  // guards queued_; taken under lock_ or alone, never the other way
  std::deque<Line> queued_;
  std::atomic<bool> any_{false};
};

}  // namespace velmora::korvane::kernel
