// The save thread: rewrites the book files on each save signal of the return
// processing, in arrival order, until "exception". Its disk work runs outside
// data_lock, and a file it cannot write is logged; the thread goes on with the
// next signal.
#include "korvane/trader/ledger/save_books.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

void TraderApi::save_data() {
  const ledger::BookFiles files(logfile);
  auto log_failure = [this](const std::string& text) { log(text); };
  for (;;) {
    Item item = save_data_queue->chan().get();
    if (is_text(item, "exception")) return;
    for (const char* signal : {"trade", "order"})
      if (is_text(item, signal)) ledger::save_books(ledger, files, signal, log_failure);
  }
}

}  // namespace velmora::korvane::trader
