/*
 * Ends the process through a replaceable function held behind one mutex; while none is stored, the
 * default exit runs.
 */
#include "korvane/kernel/process_exit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/console.h"

namespace velmora::korvane::kernel {

namespace {

std::mutex& exit_lock() {
  static std::mutex m;
  return m;
}

ProcessExit& installed() {
  static ProcessExit f;
  return f;
}

void default_exit(int code) {
  core::py_write("");  // flushes sys.stdout
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

void end_process(int code) {
  ProcessExit f;
  {
    // Copied under the lock but called after its release, so f may itself call set_process_exit
    // without deadlocking.
    std::lock_guard lk(exit_lock());
    f = installed();
  }
  if (f) {
    f(code);
  } else {
    default_exit(code);
  }
}

ProcessExit set_process_exit(ProcessExit f) {
  std::lock_guard lk(exit_lock());
  return std::exchange(installed(), std::move(f));
}

}  // namespace velmora::korvane::kernel
