// The end of the process after a refused authentication or login: one
// function, replaceable, so that tests can watch the decision instead of
// losing their interpreter.
#pragma once

#include <functional>

namespace velmora::korvane::kernel {

using ProcessExit = std::function<void(int code)>;

// Flushes the console and ends the process with code, through the installed
// function (by default: flush, then leave at once without unwinding other
// threads).
void end_process(int code);

// Installs f and returns the one it replaces; an empty f restores the default.
ProcessExit set_process_exit(ProcessExit f);

}  // namespace velmora::korvane::kernel
