// The lookups the session-free rules ask of a live session, answered from its books: instrument
// records and the latest quotes, each read under data_lock and handed over as a copy, so that no
// rule holds the lock while it asks for rates.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "korvane/trader/accounting/lookups.h"
#include "korvane/trader/ledger/records.h"

namespace velmora::korvane::trader {

class TraderApi;

// Instrument records as a rule asks for them: each copied under data_lock the first time, and
// kept for the rest of the call, so the pointers handed out stay valid.
class InstrumentCopies {
 public:
  explicit InstrumentCopies(TraderApi& s) : s_(s) {}
  const ledger::InstrumentRecord* operator()(const std::string& id);
  accounting::InstrumentLookup lookup() {
    return [this](const std::string& id) { return (*this)(id); };
  }

 private:
  TraderApi& s_;
  std::map<std::string, std::optional<ledger::InstrumentRecord>> copies_;
};

// A quote the session's quote book lacks, asked of the front (the quote snapshot query); none
// when it cannot be had. Without one, only the quote book answers.
using QuoteSnapshot = std::function<std::optional<accounting::Quote>(const std::string& id)>;

// The latest quote of the session's quote book, else the snapshot when one is given.
accounting::QuoteLookup quotes(TraderApi& s, const QuoteSnapshot& snapshot = {});

}  // namespace velmora::korvane::trader
