#include "korvane/trader/session/book_lookups.h"

#include <mutex>

#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

const ledger::InstrumentRecord* InstrumentCopies::operator()(const std::string& id) {
  auto it = copies_.find(id);
  if (it == copies_.end()) {
    std::lock_guard lk(s_.ledger.data_lock);
    const ledger::InstrumentRecord* ins = s_.ledger.ProductPropertyDict.find(id);
    it = copies_.emplace(id, ins ? std::optional(*ins) : std::nullopt).first;
  }
  return it->second ? &*it->second : nullptr;
}

accounting::QuoteLookup quotes(TraderApi& s, const QuoteSnapshot& snapshot) {
  return [&s, snapshot](const std::string& id) -> std::optional<accounting::Quote> {
    {
      std::lock_guard lk(s.ledger.data_lock);
      if (const ledger::QuoteRecord* q = s.ledger.Quote.find(id))
        return static_cast<const accounting::Quote&>(*q);
    }
    if (snapshot) return snapshot(id);
    return std::nullopt;
  };
}

}  // namespace velmora::korvane::trader
