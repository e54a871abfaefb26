// What the hosts of the trading loops ask of a trading session and the two trading classes give
// alike, given once over the trading kernel: the books, the answer and road channels, the log and
// its folder, the save signal, the order-of-trade waits. Each class's host derives from these and
// gives only what is its own (its requests on the road, a refused login, its rates, where its
// results go).
#pragma once

#include <string>
#include <vector>

#include "korvane/kernel/answer_loop.h"
#include "korvane/kernel/road_wait.h"
#include "korvane/kernel/trading_kernel.h"
#include "korvane/rules/answers/outbox.h"
#include "korvane/rules/fills/trade_processing.h"

namespace velmora::korvane::kernel {

// The query-answer consumer's host (answer_loop.h).
class TradingAnswers : public AnswerHost {
 public:
  explicit TradingAnswers(TradingKernel& k) : k_(k) {}
  trader::ledger::Ledger& books() override { return k_.ledger; }
  linkwell::ThreadChan& answers() override { return *k_.sendOnRspqueue; }
  linkwell::ThreadChan& road() override { return *k_.RoadOne; }
  std::string logfile() override { return k_.logfile; }

 protected:
  TradingKernel& k_;
};

// The holder of a sender's wait for its request's answers (road_wait.h).
class TradingRoad : public RoadHolder {
 public:
  explicit TradingRoad(TradingKernel& k) : k_(k) {}
  linkwell::ThreadChan& road() override { return *k_.RoadOne; }
  void log(const std::string& text, bool print) override { k_.log(text, print); }

 protected:
  TradingKernel& k_;
};

// The answer handlers' outbox (rules/answers/outbox.h).
class TradingOutbox : public trader::answers::Outbox {
 public:
  explicit TradingOutbox(TradingKernel& k) : k_(k) {}
  bool is_logged_in() override { return k_.is_login; }
  bool set_logged_in() override {
    k_.is_login = true;
    return true;
  }
  void wake_login_waiters() override { k_.login_bell.ring(); }
  void log(const std::string& text, bool print) override { k_.log(text, print); }
  std::vector<trader::ledger::InstrumentRecord> read_instrument_cache(
      const std::string& text) override;

 protected:
  TradingKernel& k_;
};

// The trade-return processing's desk (rules/fills/trade_processing.h).
class TradingDesk : public trader::fills::TradeDesk {
 public:
  explicit TradingDesk(TradingKernel& k) : k_(k) {}
  void log(const std::string& text, bool print) override { k_.log(text, print); }
  // The save thread's "trade" signal.
  void save_trades() override { put_text(k_.save_data_queue, "trade"); }
  double order_wait() override;
  double order_poll() override;

 protected:
  TradingKernel& k_;
};

}  // namespace velmora::korvane::kernel
