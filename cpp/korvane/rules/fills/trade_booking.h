// The booking of one complete batch of an order's trades (every trade of a single-leg order, or
// the trades of both legs of a spread once they match): openings become details, closes take
// details by the exchange's rules, a new combination gets its margin. The live session books its
// fills this way, and so does the backtest's idle trade-return copy (the backtest's own fills go
// into its position records instead); nothing here waits or logs. The caller holds
// data_lock, and has fetched beforehand what could wait for the front (the position rates of each
// traded instrument, the margin of a sold option).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

struct BookingTerms {
  // The rates of the position of an instrument, as the caller fetched them.
  std::function<accounting::PositionTerms(const std::string& InstrumentID)> position;
  // The margin of one sold option at the trade's price.
  std::function<double(const ledger::TradeRecord& t)> option_margin;
  // Futures margin rates for the lots a close releases from combinations; cached ones only.
  accounting::MarginLookup margins;
};

struct Batch {
  const ledger::OrderRecord* order = nullptr;
  // In the order they arrived. A combination order's trade on leg one booked without its trade
  // on leg two closes leg two at the price that leg's trades so far give (see the booking).
  std::vector<ledger::TradeRecord> trades;
  std::string ComTradeID;  // an opening combination order's combination id
  std::string TradingDay;
  // CZCE: a combination order's close rebalances after each leg (see combination_close.h).
  bool rebalance_each_leg = true;
  // A close writes each closed detail's price into its SettlementPrice.
  bool settle_closes = true;
  // An ordinary close through combination details clears the margins of their leg details, and
  // the release of the combinations' other legs (after any close) those of theirs.
  bool close_clears_leg_margin = false;
  // A "4" fill of an order that is no spread opens a futures detail without margin.
  bool derived_opens_free = false;
  // The positions refreshed: the order's instrument and its legs; else each trade's instrument
  // and what the closes released.
  bool order_legs_refreshed = true;
};

struct BatchOutcome {
  std::vector<std::string> legs_symbols;  // the positions the batch changed
  // What the books could not take: lots no detail absorbed, records passed over, trades of an
  // instrument without record. One line each, for the log.
  std::vector<std::string> notes;
  // A close met combined lots that no combination record closes (the combination book does not
  // hold their combination): they stay in their leg details, and the position books are no longer
  // the exchange's until they are loaded again.
  bool uncombined = false;
};

// A batch is booked whole or not at all: when a record cannot be read (an open day or a trade
// number that is no number) the details and combination details are put back as they were
// and the error is thrown on.
BatchOutcome book_batch(ledger::Ledger& books, const Batch& batch, const BookingTerms& terms);

// The combination id of an opening combination order whose combination details are already
// booked (one of its trades on leg one, in its direction), or empty text.
std::string booked_com_trade_id(const ledger::CombineDetailBook& combine_details,
                                const ledger::OrderRecord& order,
                                const std::vector<ledger::TradeRecord>& trades);

}  // namespace velmora::korvane::trader::fills
