// A session's dated log: each line is appended whole to today's file in the session's log folder
// and printed, under the lock the session writes its files under (the trading session's
// data_lock, which its book files are written under too; the market-data session's own).
#pragma once

#include <mutex>
#include <string>

namespace velmora::korvane::kernel {

// Appends text to today's log in folder under lock, and prints it when print is true.
void log_line(std::recursive_mutex& lock, const std::string& folder, const std::string& text,
              bool print = true);

}  // namespace velmora::korvane::kernel
