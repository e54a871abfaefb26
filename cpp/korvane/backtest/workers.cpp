// The backtest's save thread, which writes the order book when an order was filled.
#include <mutex>

#include "korvane/backtest/trader_backtest_api.h"
#include "korvane/trader/ledger/save_books.h"

namespace velmora::korvane::backtest {

void TraderBackTestApi::save_data() {
  const ledger::BookFiles files(logfile);
  for (;;) {
    desk::Item item = save_data_queue->chan().get();
    if (desk::is_text(item, "exception")) return;
    if (!desk::is_text(item, "order")) continue;
    {
      // No order: the table is emptied and the file left as it is.
      std::lock_guard lk(ledger.data_lock);
      if (ledger.OrderDict.empty()) {
        ledger.OrderData.clear();
        continue;
      }
    }
    // A file that cannot be written is logged; the thread goes on.
    ledger::save_books(ledger, files, "order", [this](const std::string& line) { log(line); });
  }
}

}  // namespace velmora::korvane::backtest
