// Console output through Python's sys.stdout, so that it interleaves with the
// strategy's own prints and can be captured. Callable from any thread, with or
// without the GIL held.
#pragma once

#include <string_view>

namespace velmora::core {

// print(text): writes text and one line end to sys.stdout and flushes it.
void py_print(std::string_view text);
// Writes text as it is (no line end added).
void py_write(std::string_view text);

}  // namespace velmora::core
