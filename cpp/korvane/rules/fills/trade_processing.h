// The trade-return processing: each trade return is booked once in the trade book, waits (for a
// bounded time) for its order, and joins its order's batch; a complete batch (every trade of a
// single-leg order at once, a spread's once both legs traded the same lots, or each trade alone
// where the session's rules say so) is booked into the details, and the positions, the funds
// and the trades are pushed in that order.
//
// A trade whose order does not come within the bound is parked and logged; the trades behind it
// go on, and a parked trade is booked as soon as its order is in the book.
//
// The processing knows the ledger and its desk (below), no session: the live session implements
// the desk, and so can a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/accounting/fill_funds.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/fills/detail_load.h"
#include "korvane/rules/fills/trade_booking.h"
#include "korvane/rules/fills/trade_reach.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// How a session's trade returns are booked; the live session's rules by default.
struct ReturnRules {
  // A spread order's trades wait until both legs traded the same lots and are booked as one
  // batch. Else each trade is booked as it comes: the trade on leg one closes both legs, the
  // trade on leg two closes nothing itself.
  bool batch_spreads = true;
  // The receipt of each trade is written to the log (to the file only).
  bool log_receipts = true;
  // The funds after a batch: the whole funds recomputed (balance, available, risk), or only the
  // figures the fills change (frozen amounts, margin, commission, profits), the rest being left
  // to the session's own funds stage.
  bool whole_funds = true;
  // The funds' position profits after a batch count the futures details without lots too
  // (whatever open profit they still hold), as the close profit counts every detail.
  bool lotless_profits = false;
  // CZCE: a combination order's close rebalances after each leg (see combination_close.h).
  bool rebalance_each_leg = true;
  // A spread order is priced from the trades it has so far (orders::attach_trades).
  bool price_partial_spreads = false;
  // The booking's own differences (fills::Batch).
  bool settle_closes = true;
  bool close_clears_leg_margin = false;
  bool derived_opens_free = false;
  bool order_legs_refreshed = true;
};

// What the trade-return processing asks of its session. The rates, the positions, the charges,
// the queries and the pushes are asked for without data_lock, so they may wait for the front;
// log, front_session, next_com_trade_id and cached_margin may be called with it held and must
// not wait.
class TradeDesk {
 public:
  virtual ~TradeDesk() = default;
  virtual void log(const std::string& text, bool print) = 0;
  virtual void push(answers::Event e) = 0;
  // A silent query (no answer handed back, no log line); InstrumentID empty: none given.
  virtual void query(const std::string& reqfuncname, const std::string& InstrumentID) = 0;
  // The trade, detail and combination-detail files are to be written again.
  virtual void save_trades() = 0;
  virtual std::string front_session() = 0;
  virtual std::string next_com_trade_id() = 0;
  // The rates of an instrument's position, and the position computed afresh.
  virtual accounting::PositionTerms position_rates(const std::string& InstrumentID) = 0;
  virtual ledger::PositionRecord fresh_position(const std::string& InstrumentID) = 0;
  // The margin of one sold option at the trade's price.
  virtual double option_margin(const ledger::TradeRecord& t) = 0;
  // Futures margin rates as cached; never waits (the caller holds data_lock).
  virtual ledger::MarginRates cached_margin(const std::string& InstrumentID) = 0;
  // Frozen margin and commission, margin in use, and the commission of the trades.
  virtual accounting::FillCharges charges(const std::vector<ledger::TradeRecord>& trades) = 0;
  // The wait for a trade's order: false once the bound has passed.
  virtual double order_wait() = 0;
  virtual double order_poll() = 0;
  // A count of the order returns booked so far, and a wait of at most `seconds` for the count
  // to pass `seen`: a session that counts them wakes the trade as soon as an order comes. The
  // defaults count nothing and wait the whole time.
  virtual std::uint64_t orders_booked() { return 0; }
  virtual void await_order(std::uint64_t seen, double seconds);
  // A wait, until deadline at most, for the order returns counted up to `through` to be handled,
  // so that a fill is booked over the order as the front reported it first (its traded volume,
  // its status, what it still freezes). The default waits for nothing.
  virtual void await_order_returns(std::uint64_t through,
                                   std::chrono::steady_clock::time_point deadline) {
    (void)through;
    (void)deadline;
  }
  // After the consumer's stop item, with trades parked: a wait, until deadline at most, for the
  // order returns delivered so far to be handled, where the session's order side still books
  // them (a worker's failure stops the consumers, each behind the returns it was given); true
  // when the parked trades are to be tried once more then. The default books none after stop.
  virtual bool await_last_orders(std::chrono::steady_clock::time_point deadline) {
    (void)deadline;
    return false;
  }
  virtual bool stopping() = 0;
  // True once the session ends for good (its Release): no parked trade is booked in it from
  // then on, and the next session's login loads its effect from the front. The default never ends.
  virtual bool session_ended() { return false; }
  // The latest load of the position books from the exchange (detail_load.h): which trade returns
  // those books hold already.
  virtual DetailLoad detail_load() = 0;
  // A trade return counted at seq, routed at `arrival`, waits here while a load of the position
  // books that may or may not hold it is on its way, so that it is judged against that load; a
  // bounded time from its arrival, however that load goes on. True when that time ran out first:
  // the trade is then taken as held by that load, which judges it once in (the desk makes sure
  // the books are loaded again if the load does not hold it). The default never waits.
  virtual bool await_detail_load(std::uint64_t seq, const ctp::CThostFtdcTradeField& t,
                                 std::chrono::steady_clock::time_point arrival) {
    (void)seq;
    (void)t;
    (void)arrival;
    return false;
  }
  // A trade return could not be judged against the load, or a close met combined lots that the
  // combination book does not hold: the position books are to be loaded again until a load can
  // judge every fill. The default loads nothing.
  virtual void reload_details() {}
};

class TradeReturns {
 public:
  TradeReturns(ledger::Ledger& books, TradeDesk& desk, ReturnRules rules = {})
      : books_(books), desk_(desk), rules_(rules) {}

  // One trade return, taken at receipt (seconds since the epoch); seq is the count of its
  // return, which tells whether details loaded later hold it. Its order is waited for until
  // deadline (none: the desk's order_wait from now), then the trade is parked.
  void take(ledger::TradeRecord t, double receipt, std::uint64_t seq = 0,
            std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // Whether the books loaded from the exchange hold the trade whose return was counted at seq.
  Held held(const DetailLoad& load, std::uint64_t seq, const ledger::TradeRecord& t);
  // A trade return whose lots the books already hold (the position books loaded from the
  // exchange hold it): it enters the trade book when new, no lot is booked; unless a load of the
  // trade book told it already, the user is told of it as of a booked fill (its positions, the
  // funds with its commission, its trade event).
  void take_reflected(ledger::TradeRecord t, double receipt = 0.0, std::uint64_t seq = 0);
  // A trade return that came while the position books were loaded, of which they cannot tell
  // whether they hold it: taken as held, as take_reflected, and named in the log.
  // `once_logged_in`: of a load once logged in (the line tells whether the start-up asked it
  // again).
  void take_unjudged(ledger::TradeRecord t, bool once_logged_in, double receipt = 0.0,
                     std::uint64_t seq = 0);
  // Books the parked trades whose orders have come (none once the session has ended); true while
  // some stay parked.
  bool retry_parked();
  // Forgets the parked trades that the books of the latest load hold (or may hold): their lots
  // came with the books loaded from the exchange. Each is logged, and told. A trade waiting in a
  // batch that the load holds completes its batch without being booked, and is told.
  void forget_parked(const DetailLoad& loaded);
  std::size_t parked() const { return parked_.size(); }

 private:
  struct Parked {
    std::string trade_id;
    double receipt = 0.0;
    std::uint64_t seq = 0;
  };
  struct Stored {
    std::string trade_id;
    Due due;
  };
  // Stores a new trade in the trade book (a trade a load brought in keeps its record) and gives
  // its key, with what its return still has to do (trade_reach.h); held: whether the latest
  // load of the position books holds it. None when nothing is due or its price is not a finite
  // number (refused and logged).
  std::optional<Stored> store(ledger::TradeRecord& t, Held held);
  // store, and the new trade given to its order.
  std::optional<Stored> store_reflected(ledger::TradeRecord& t, Held held);
  // Tells the user of trades whose lots the books hold without their booking: their
  // instruments' positions, the funds with their commissions, their trade event.
  void tell(const std::vector<std::string>& trade_ids, const std::vector<std::uint64_t>& seqs,
            double receipt);
  void proceed(const std::string& trade_id, const ledger::OrderRecord& order, double receipt,
               std::uint64_t seq);
  // A batch is booked whole or not at all: a booking that fails leaves the books as they were
  // before the batch (its trades out of the trade book) and is logged.
  // seqs: the count of each trade's return, in the trades' order.
  void book(const ledger::OrderRecord& order, std::vector<ledger::TradeRecord> trades,
            const std::vector<std::uint64_t>& seqs, double receipt);
  BatchOutcome apply(const ledger::OrderRecord& order,
                     const std::vector<ledger::TradeRecord>& trades);
  void withdraw(const ledger::OrderRecord& order, const std::vector<ledger::TradeRecord>& trades,
                bool had_com_trade_id, const std::string& error);
  // The date of each fill for the funds (ledger::FundsOrder): the first order return that
  // reported it, else its own return's count in seqs.
  std::vector<std::uint64_t> fill_dates(const std::vector<ledger::TradeRecord>& trades,
                                        const std::vector<std::uint64_t>& seqs);
  // The events and the funds of booked (or told) trades; order_id: the order whose batch they
  // end (empty: none).
  void finish(const std::string& order_id, const std::vector<std::string>& legs_symbols,
              const std::vector<ledger::TradeRecord>& trades,
              const std::vector<std::uint64_t>& seqs, double receipt);

  ledger::Ledger& books_;
  TradeDesk& desk_;
  const ReturnRules rules_;
  std::deque<Parked> parked_;
  // The count of each trade's return while it waits in its order's batch, and the latest load of
  // the position books: a waiting trade that load holds is booked no more.
  std::map<std::string, std::uint64_t> batch_seq_;
  DetailLoad loaded_;
};

}  // namespace velmora::korvane::trader::fills
