#include "korvane/sessions/live/book_lookups.h"

#include <exception>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/quote_queries.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

accounting::QuoteLookup quotes(TraderApi& s, const QuoteSnapshot& snapshot) {
  return accounting::book_quotes(s.ledger, snapshot);
}

QuoteSnapshot front_snapshot(TraderApi& s) {
  return [&s](const std::string& id) -> std::optional<accounting::Quote> {
    try {
      RequestPtr q = requests::request_from_values({{"InstrumentID", id}, {"wait_return", true}});
      std::optional<ledger::QuoteRecord> r = get_market_data(s, q);
      if (r) return static_cast<const accounting::Quote&>(*r);
    } catch (const std::exception&) {
      // A query that cannot be made (a lost front, a closing session) leaves the price unknown.
    }
    return std::nullopt;
  };
}

}  // namespace velmora::korvane::trader
