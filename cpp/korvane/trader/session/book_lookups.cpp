/*
 * Joins the session's ledger and an optional snapshot source into one quote lookup through
 * accounting::book_quotes.
 */
#include "korvane/trader/session/book_lookups.h"

#include "korvane/trader/accounting/book_copies.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

accounting::QuoteLookup quotes(TraderApi& s, const QuoteSnapshot& snapshot) {
  return accounting::book_quotes(s.ledger, snapshot);
}

}  // namespace velmora::korvane::trader
