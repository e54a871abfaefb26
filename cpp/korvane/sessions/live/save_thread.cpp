// The save thread: rewrites the book files on the save signals of the return
// processing until "exception", a burst of signals at a time (kernel/save_bursts.h):
// each file they name is written once, with the books as they stand then, in the
// order the signals first named them. Its disk work runs outside data_lock, and a
// file it cannot write is logged; the thread goes on with the next signals.
#include <string>
#include <vector>

#include "korvane/kernel/save_bursts.h"
#include "korvane/rules/ledger/save_books.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

void TraderApi::save_data() {
  const ledger::BookFiles files(logfile);
  ledger::BookTexts texts;
  auto log_failure = [this](const std::string& text) { log(text); };
  kernel::serve_save_bursts(save_data_queue->chan(), {"trade", "order", "positions"},
                          [&](const std::vector<std::string>& burst) {
                            for (const std::string& signal : burst)
                              ledger::save_books(ledger, files, signal, log_failure, texts);
                          });
}

}  // namespace velmora::korvane::trader
