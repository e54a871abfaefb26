/*
 * Hands a session's log text to the shared writer with its logfile and data_lock.
 */
#include "korvane/kernel/session_log.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

void TraderApi::log(const std::string& text, bool print) {
  kernel::log_line(ledger.data_lock, logfile, text, print);
}

}  // namespace velmora::korvane::trader
