// The save thread: rewrites the book files on the save signals of the return
// processing until "exception". The signals that wait when it comes back are
// taken together: each file they name is written once, with the books as they
// stand then, in the order the signals first named them. Its disk work runs
// outside data_lock, and a file it cannot write is logged; the thread goes on
// with the next signals. The signals before "exception" are still handled, so
// that a Release waits for the last write.
#include <string>
#include <vector>

#include "korvane/trader/ledger/save_books.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace {

// The signals of one burst, each once, in the order they came; true once "exception" came.
bool take_signal(Item& item, std::vector<std::string>& signals) {
  if (is_text(item, "exception")) return true;
  for (const char* signal : {"trade", "order"}) {
    if (!is_text(item, signal)) continue;
    bool seen = false;
    for (const std::string& s : signals) seen = seen || s == signal;
    if (!seen) signals.emplace_back(signal);
  }
  return false;
}

}  // namespace

void TraderApi::save_data() {
  const ledger::BookFiles files(logfile);
  ledger::BookTexts texts;
  auto log_failure = [this](const std::string& text) { log(text); };
  linkwell::Chan<Item>& chan = save_data_queue->chan();
  for (;;) {
    std::vector<std::string> signals;
    Item first = chan.get();
    bool stop = take_signal(first, signals);
    while (!stop) {
      std::optional<Item> more = chan.get_until(linkwell::Clock::now());
      if (!more) break;
      stop = take_signal(*more, signals);
    }
    for (const std::string& signal : signals)
      ledger::save_books(ledger, files, signal, log_failure, texts);
    if (stop) return;
  }
}

}  // namespace velmora::korvane::trader
