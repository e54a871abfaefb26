// Commission charged on filled trades: of the whole trade book, of one instrument, of the trades
// with one exchange trade number, or of one trade record.
#pragma once

#include <span>
#include <string>
#include <unordered_map>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// Which trades are charged; every given filter must hold, none given charges the whole book.
struct TradeSelection {
  std::string InstrumentID;
  // The exchange's trade number, compared as the record holds it (blanks included). Both sides
  // of a trade of the account with itself carry the same number, so both are charged.
  std::string TradeID;
  // The client's own key of one trade record. The trade-return processor charges each booked
  // trade by this key: asking by TradeID for each side of a self-trade would charge both records
  // twice.
  std::string trade_id;

  bool selects(const TradeRecord& t) const;
};

// Closes whose split is known without a replay: the lots their side opened less those it closed
// before each (ledger/close_split_tally.h), by record.
using KnownSplits = std::unordered_map<const TradeRecord*, long long>;

// Opens at the open rates. Closes on SHFE and INE by their own flag: close today ("3") at the
// close-today rates, any other at the close rates. Closes elsewhere by the close-today split
// over all the instrument's trades of the book, unless every chosen close of the instrument has
// a known split. Options take the option commission rates; one
// lookup per instrument charged. The total is rounded once to 2 decimals, half to even on the
// exact value. A trade whose instrument has no record is charged 0.
double trade_commission(std::span<const TradeRecord> book, const TradeSelection& selection,
                        const InstrumentLookup& instruments, RateSource& rates);
// The same over the book's records as pointers, in book order.
double trade_commission(std::span<const TradeRecord* const> book, const TradeSelection& selection,
                        const InstrumentLookup& instruments, RateSource& rates,
                        const KnownSplits& known = {});

}  // namespace velmora::korvane::trader::accounting
