/*
 * Forwards the outbox's cache read to a free function and the desk's two waits to the settings,
 * read anew at each call.
 */
#include "korvane/kernel/trading_hosts.h"

#include "core/settings.h"
#include "korvane/kernel/answer_forms.h"

namespace velmora::korvane::kernel {

std::vector<trader::ledger::InstrumentRecord> TradingOutbox::read_instrument_cache(
    const std::string& text) {
  // Unqualified, the name would find this member and call itself without end.
  return kernel::read_instrument_cache(text);
}

double TradingDesk::order_wait() { return core::settings().order_of_trade_wait; }

double TradingDesk::order_poll() { return core::settings().order_of_trade_poll; }

}  // namespace velmora::korvane::kernel
