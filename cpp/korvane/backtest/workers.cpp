// The backtest's save thread, which writes the order book when an order was filled.
#include <deque>
#include <mutex>

#include "korvane/backtest/trader_backtest_api.h"
#include "korvane/trader/ledger/save_books.h"

namespace velmora::korvane::backtest {

void TraderBackTestApi::save_data() {
  ledger::BookFiles files(logfile);
  files.orderfile = order_file->path();
  for (;;) {
    // The signals that queued up while a file was written are served by one write: each rewrites
    // the whole book, and thousands of fills must not hold back the stop item behind them.
    std::deque<desk::Item> items = save_data_queue->chan().take_batch_until(std::nullopt);
    bool order = false, stop = false;
    for (desk::Item& item : items) {
      if (desk::is_text(item, "exception")) {
        stop = true;
        break;
      }
      if (desk::is_text(item, "order")) order = true;
    }
    if (order) save_orders(files);
    if (stop) return;
  }
}

void TraderBackTestApi::save_orders(const ledger::BookFiles& files) {
  {
    // No order: the table is emptied and the file left as it is.
    std::lock_guard lk(ledger.data_lock);
    if (ledger.OrderDict.empty()) {
      ledger.OrderData.clear();
      return;
    }
  }
  // A file that cannot be written is logged; the thread goes on.
  ledger::save_books(ledger, files, "order", [this](const std::string& line) { log(line); });
}

}  // namespace velmora::korvane::backtest
