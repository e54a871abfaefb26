// The quote lookup the session-free rules ask of a live session: its quote book, each read under
// data_lock and handed over as a copy, so that no rule holds the lock while it asks for rates;
// else, where the caller gives one, a snapshot query to the front.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader {

class TraderApi;

// A quote the session's quote book lacks, asked of the front (the quote snapshot query); none
// when it cannot be had. Without one, only the quote book answers.
using QuoteSnapshot = std::function<std::optional<accounting::Quote>(const std::string& id)>;

// The latest quote of the session's quote book, else the snapshot when one is given.
accounting::QuoteLookup quotes(TraderApi& s, const QuoteSnapshot& snapshot = {});

// A snapshot query to the front, as get_quote makes for an instrument it does not quote: it waits
// for the answer; none when the query fails. Call without the GIL.
QuoteSnapshot front_snapshot(TraderApi& s);

}  // namespace velmora::korvane::trader
