#include "korvane/kernel/session_log.h"

#include "korvane/foundation/logs_txt.h"

namespace velmora::korvane::kernel {

void log_line(std::recursive_mutex& lock, const std::string& folder, const std::string& text,
              bool print) {
  std::lock_guard lk(lock);
  foundation::logs_txt(text, folder, print);
}

}  // namespace velmora::korvane::kernel
