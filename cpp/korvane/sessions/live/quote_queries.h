// The quote and funds queries of the session: answered from the books, or by
// a query to the front that blocks its caller. Each front query waits for its
// own outcome and result (requests/outcomes.h), so callers that overlap never
// take each other's answers. A failure gives none, explained by a log line.
#pragma once

#include <optional>

#include "core/export.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/sessions/requests/request.h"

namespace velmora::korvane::trader {

class TraderApi;

struct QuoteAnswer {
  std::optional<ledger::QuoteRecord> quote;
  bool queried = false;  // the front was asked: the request dict was changed
};

// The quote of i's InstrumentID: a copy of the quote book's record while the
// instrument is subscribed, else a snapshot from the front. Raises KeyError
// for a request without InstrumentID or an instrument the instrument book
// does not know. Call without the GIL.
VELMORA_API QuoteAnswer get_quote(TraderApi& s, const requests::RequestPtr& i);

// A snapshot of i's InstrumentID from the front, always.
VELMORA_API std::optional<ledger::QuoteRecord> get_market_data(TraderApi& s,
                                                               const requests::RequestPtr& i);

// The funds as the front answers them now (the funds record once the answer
// is applied); nothing of i is read.
VELMORA_API std::optional<ledger::AccountRecord> get_account_ctp(TraderApi& s,
                                                                 const requests::RequestPtr& i);

// A copy of the funds record the session keeps.
VELMORA_API ledger::AccountRecord get_account(TraderApi& s);

}  // namespace velmora::korvane::trader
