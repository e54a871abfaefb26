// Which thread reads a channel, and whether it still runs.
//
// A channel remembers the thread that last took from it (settling.h): only that thread's looks
// count as the reader coming back, and once that thread has ended the channel no longer holds a
// lock-step wait, since nobody will ever come back to it.
#pragma once

#include <atomic>
#include <memory>

#include "core/export.h"

namespace velmora::linkwell {

class SettleSignal;

class ReaderThread {
 public:
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  // At the thread's end: marks it ended and wakes every settle wait in progress.
  void end();

 private:
  std::atomic<bool> ended_{false};
};

// The calling thread's mark, made at its first use and ended when the thread ends.
VELMORA_API const std::shared_ptr<ReaderThread>& this_reader();

// Settle waits in progress, woken when a thread ends (settle.cpp registers them).
void wake_on_thread_end(SettleSignal& signal);
void stop_waking_on_thread_end(SettleSignal& signal);

}  // namespace velmora::linkwell
