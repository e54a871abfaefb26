// What the two trading session classes (the live trader and the backtest) add to the session
// kernel alike: the books and their data_lock as the user holds it, the trading side's user
// channels, the return and save channels, the workers both run, and the folders a trading
// session makes.
#pragma once

#include <mutex>
#include <string>

#include "korvane/kernel/session_kernel.h"
#include "korvane/kernel/user_lock.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::kernel {

class TradingKernel : public SessionKernel {
 public:
  // ---- the books and their data_lock, which the session log and the book files are written
  // under too
  trader::ledger::Ledger ledger;
  // data_lock as a user's thread holds it (`api.data_lock`, attached by the binding).
  UserLock user_data_lock;

  // ---- the trading side's user channels (Python objects)
  linkwell::PyRef Reqqueue, MarketDataqueue, VMexception_queue;

  // ---- the return, outcome and save channels
  ChanPtr OnRtnOrderqueue, OnRtnTradequeue, BackSuccFail, ReturnData, save_data_queue;

  // ---- the workers both classes run besides the request sender: the query-answer consumer,
  // the quote thread (when the user gave a quote channel), the request dispatcher, the save
  // thread
  WorkerPtr sendrsp, newquote, reqoperation, savedata;

 protected:
  explicit TradingKernel(const Routes& routes);
  ~TradingKernel() = default;

  // The folders placed, the log folder shown, both made; the temporaries of book files a
  // session killed during a write left behind are removed.
  void make_trading_folders(const std::string& s, const std::string& root,
                            const std::string& log_broker);
};

}  // namespace velmora::korvane::kernel
