/*
 * Sets up a trading session's log and folders and runs the loops that drain its return channels.
 * The trade side lends a local consumer to the general loop through two callbacks, one for an item
 * and one for an empty channel.
 */
#include "korvane/kernel/trading_kernel.h"

#include <utility>

#include "core/console.h"
#include "core/replace_file.h"
#include "korvane/kernel/return_loop.h"
#include "korvane/kernel/trade_return_loop.h"

namespace velmora::korvane::kernel {

// The base is built before the ledger member, so only the address of its lock may be used until
// that member exists.
TradingKernel::TradingKernel(const Routes& routes) : SessionKernel(routes, &ledger.data_lock) {
  log_at_let_go(true);
}

void TradingKernel::make_trading_folders(const std::string& s, const std::string& root,
                                         const std::string& log_broker) {
  place_folders(s, root, log_broker, false);
  core::py_print("日志记录路径:" + logfile + "\n");
  make_folders();
  core::remove_stale_replacements(logfile);
}

void TradingKernel::serve_returns(linkwell::ThreadChan& chan, std::function<void(Item&)> handle,
                                  std::function<bool()> idle) {
  kernel::serve_returns({is_login, login_bell, [this] { return no_login_follows(); }, chan,
                         std::move(handle), std::move(idle), {}});
}

void TradingKernel::serve_trade_returns(trader::fills::TradeDesk& desk,
                                        const trader::fills::ReturnRules& rules) {
  TradeConsumer trades(ledger, desk, rules);
  serve_returns(
      *OnRtnTradequeue, [&trades](Item& item) { trades.handle(item); },
      [&trades] { return trades.retry(); });
  // Reached only once the loop has returned; if the loop throws, the parked trades are not settled
  // here.
  trades.settle();
}

}  // namespace velmora::korvane::kernel
