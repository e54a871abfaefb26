// What a rule reads of a ledger's instrument and quote books, copied under data_lock as it asks,
// so that no rate lookup (which may wait for the front) runs while the lock is held.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::accounting {

// Instrument records as a rule asks for them: each copied under data_lock the first time, and
// kept for the rest of the call, so the pointers handed out stay valid.
class InstrumentCopies {
 public:
  explicit InstrumentCopies(const ledger::Ledger& books) : books_(books) {}
  const InstrumentRecord* operator()(const std::string& id);
  InstrumentLookup lookup() {
    return [this](const std::string& id) { return (*this)(id); };
  }

 private:
  const ledger::Ledger& books_;
  std::map<std::string, std::optional<InstrumentRecord>> copies_;
};

// The latest quote of the ledger's quote book, copied under data_lock; else what `otherwise`
// answers (a live session's snapshot query), when given.
QuoteLookup book_quotes(const ledger::Ledger& books, QuoteLookup otherwise = {});

}  // namespace velmora::korvane::trader::accounting
