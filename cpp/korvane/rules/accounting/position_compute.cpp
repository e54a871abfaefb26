/*
 * Gathers the inputs of one position record and passes them to the summing code. The terms and
 * frozen volumes are taken first; data_lock is then held from the spread quote to the finished
 * sums.
 */
#include "korvane/rules/accounting/position_compute.h"

#include <mutex>
#include <optional>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/money_operations.h"
#include "korvane/rules/accounting/positions.h"
#include "korvane/rules/market/spread_quote.h"

namespace velmora::korvane::trader::accounting {

PositionTerms position_terms_of(const ledger::Ledger& books, RateSource& rates,
                                const QuoteLookup& quotes, const std::string& InstrumentID,
                                SpreadClass c) {
  InstrumentCopies instruments(books);
  return position_terms(InstrumentID, instruments.lookup(), rates, quotes, c);
}

ledger::PositionRecord compute_position(const ledger::Ledger& books, RateSource& rates,
                                        const QuoteLookup& quotes,
                                        const std::string& InstrumentID) {
  const PositionTerms terms = position_terms_of(books, rates, quotes, InstrumentID);
  const FrozenPos frozen = get_frozen_pos(books, InstrumentID);
  std::lock_guard lk(books.data_lock);
  // Stays empty for a plain id, whose own quote position_source finds in the quote book.
  std::optional<market::SpreadQuote> spread_quote;
  if (InstrumentID.find('&') != std::string::npos) {
    auto [leg1, leg2] = spread_leg_ids(InstrumentID);
    spread_quote = market::spread_quote_of(books, leg1, leg2, terms.leg2_scale);
  }
  // The position source holds pointers into the books, so the sums must finish before the lock is
  // released; the record itself is returned by value.
  return compute_position(InstrumentID, terms, position_source(books, InstrumentID, spread_quote),
                          frozen);
}

}  // namespace velmora::korvane::trader::accounting
