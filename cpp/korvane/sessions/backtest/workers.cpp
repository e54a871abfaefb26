// The backtest's save thread, which writes the order book when an order was filled, a burst
// of fills at a time (kernel/save_bursts.h), each file made from the last one. Its stop item
// ends the backtest's trading: the books close, so that no order is booked that the file would
// miss, and the orders booked since the last burst are written.
#include <mutex>
#include <string>
#include <vector>

#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/save_bursts.h"
#include "korvane/rules/ledger/save_books.h"

namespace velmora::korvane::backtest {

void TraderBackTestApi::save_data() {
  ledger::BookFiles files(logfile);
  // The order file this backtest claimed: another one running on the same folder has its own.
  files.orderfile = order_file->path();
  ledger::BookTexts texts;
  auto save = [&] {
    {
      // No order: the table is emptied and the file left as it is.
      std::lock_guard lk(ledger.data_lock);
      if (ledger.OrderDict.empty()) {
        ledger.OrderData.clear();
        return;
      }
    }
    // A file that cannot be written is logged; the thread goes on.
    ledger::save_books(ledger, files, "order", [this](const std::string& line) { log(line); },
                       texts);
  };
  kernel::serve_save_bursts(save_data_queue->chan(), {"order"},
                            [&](const std::vector<std::string>&) { save(); });
  {
    std::lock_guard lk(ledger.data_lock);
    books_closed = true;
  }
  // An order booked after the last burst may have its signal behind the stop item.
  save();
  save_ended_ = true;
}

}  // namespace velmora::korvane::backtest
