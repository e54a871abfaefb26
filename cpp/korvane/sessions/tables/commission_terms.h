// What the table forms of the commission operations read of one instrument and ask of the rate
// source: its contract multiplier and its commission rates, an option's from the option lookup
// and any other instrument's (a spread's own id included) from the symbol lookup, asked once per
// instrument and call.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::tables {

struct CommissionTerms {
  double VolumeMultiple = 0.0;
  ledger::CommissionRates m;
};

// None, asking nothing, for an id the instrument book does not hold: as in the dictionary forms,
// its trades and orders are charged nothing. Without the GIL: the instrument book is read under
// data_lock, and a lookup may wait for the front.
std::optional<CommissionTerms> commission_terms(accounting::InstrumentCopies& instruments,
                                                accounting::RateSource& rates,
                                                const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::tables
