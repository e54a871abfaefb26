/*
 * Hands a session's text to the desk's log writer with its data_lock and logfile.
 */
#include "korvane/desk/session_log.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

void TraderApi::log(const std::string& text, bool print) {
  desk::log_line(ledger.data_lock, logfile, text, print);
}

}  // namespace velmora::korvane::trader
