#include "core/gil.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::core {

namespace {

// Set once the exit has begun, and the thread that runs it. Every thread taking the GIL back
// counts itself in `returning` before it looks at `exiting`, and the exit sets `exiting` before
// it looks at `returning`: either the thread sees the exit and parks, or the exit sees the thread
// and lets it through before the interpreter starts ending threads.
std::atomic<bool> exiting{false};
std::atomic<std::thread::id> exit_thread{};
std::atomic<int> returning{0};

[[noreturn]] void park() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

GilUnlocked::GilUnlocked() {
  if (Py_IsInitialized() && PyGILState_Check()) state_ = PyEval_SaveThread();
}

GilUnlocked::~GilUnlocked() {
  if (!state_) return;
  returning.fetch_add(1);
  if (exiting.load() && exit_thread.load() != std::this_thread::get_id()) {
    returning.fetch_sub(1);
    park();
  }
  PyEval_RestoreThread(state_);
  returning.fetch_sub(1);
}

void begin_interpreter_exit() {
  exit_thread.store(std::this_thread::get_id());
  exiting.store(true);
  PyThreadState* state = PyEval_SaveThread();
  while (returning.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  PyEval_RestoreThread(state);
}

}  // namespace velmora::core
