// What the two trading session classes (the live trader and the backtest) add to the session
// kernel alike: the books and their data_lock as the user holds it, the trading side's user
// channels, the return and save channels, the workers both run, and the folders a trading
// session makes.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "korvane/kernel/session_kernel.h"
#include "korvane/kernel/user_lock.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {
class TradeDesk;
struct ReturnRules;
}  // namespace velmora::korvane::trader::fills

namespace velmora::korvane::kernel {

class TradingKernel : public SessionKernel {
 public:
  // ---- the books and their data_lock, which the session log and the book files are written
  // under too
  trader::ledger::Ledger ledger;
  // data_lock as a user's thread holds it (`api.data_lock`).
  UserLock user_data_lock{ledger.data_lock};

  // ---- the trading side's user channels (Python objects)
  linkwell::PyRef Reqqueue, MarketDataqueue, VMexception_queue;

  // ---- the return, outcome and save channels
  ChanPtr OnRtnOrderqueue, OnRtnTradequeue, BackSuccFail, ReturnData, save_data_queue;

  // ---- the workers both classes run besides the request sender: the query-answer consumer,
  // the quote thread (when the user gave a quote channel), the request dispatcher, the save
  // thread
  WorkerPtr sendrsp, newquote, reqoperation, savedata;

  // True once no login will follow: the session closing (the live session: its API released).
  virtual bool no_login_follows() const { return closing(); }

  // The loop of a return consumer over chan (return_loop.h): held back until the login, ended by
  // the stop item; idle, when given, runs while the channel is empty.
  void serve_returns(linkwell::ThreadChan& chan, std::function<void(Item&)> handle,
                     std::function<bool()> idle = {});
  // The trade-return consumer (trade_return_loop.h) over the class's desk, under its rules.
  void serve_trade_returns(trader::fills::TradeDesk& desk, const trader::fills::ReturnRules& rules);

 protected:
  explicit TradingKernel(const Routes& routes);
  // Writes what is still queued for the log (Release wrote the rest before) while data_lock, its
  // lock, still exists.
  ~TradingKernel() {
    write_rest_of_log();
    log_at_let_go(false);
  }

  // The folders placed, the log folder shown, both made; the temporaries of book files a
  // session killed during a write left behind are removed.
  void make_trading_folders(const std::string& s, const std::string& root,
                            const std::string& log_broker);
};

}  // namespace velmora::korvane::kernel
