/*
 * Gives accounting rules their own copies of instrument records and quotes, holding data_lock just
 * for the find and the copy.
 */
#include "korvane/rules/accounting/book_copies.h"

#include <mutex>
#include <utility>

namespace velmora::korvane::trader::accounting {

const InstrumentRecord* InstrumentCopies::operator()(const std::string& id) {
  auto it = copies_.find(id);
  if (it == copies_.end()) {
    std::lock_guard lk(books_.data_lock);
    const InstrumentRecord* ins = books_.ProductPropertyDict.find(id);
    // An unknown id is kept as an empty entry, so later asks return null even if the book has
    // gained it since. Map nodes do not move, which keeps earlier pointers valid.
    it = copies_.emplace(id, ins ? std::optional(*ins) : std::nullopt).first;
  }
  return it->second ? &*it->second : nullptr;
}

QuoteLookup book_quotes(const ledger::Ledger& books, QuoteLookup otherwise) {
  // Holds books by reference: the ledger must outlive the returned lookup.
  return [&books, otherwise = std::move(otherwise)](const std::string& id) -> std::optional<Quote> {
    {
      std::lock_guard lk(books.data_lock);
      if (const ledger::QuoteRecord* q = books.Quote.find(id)) return static_cast<const Quote&>(*q);
    }
    if (otherwise) return otherwise(id);
    return std::nullopt;
  };
}

}  // namespace velmora::korvane::trader::accounting
