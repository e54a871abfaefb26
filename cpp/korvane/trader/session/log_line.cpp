#include <mutex>

#include "korvane/desk/foundation_use.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

void TraderApi::log(const std::string& text, bool print) {
  std::lock_guard lk(ledger.data_lock);
  write_log(text, logfile, print);
}

}  // namespace velmora::korvane::trader
