/*
 * Fills the books a backtest starts from. seed_positions walks the instrument book, so
 * seed_instruments has to run before it; with an empty book no position would be seeded.
 * seed_funds depends on neither.
 */
#include "korvane/rules/backtest/seed.h"

#include <utility>

#include "korvane/rules/backtest/backtest_funds.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::backtest {

void seed_instruments(ledger::Ledger& books, const std::vector<ledger::InstrumentRecord>& records) {
  for (const ledger::InstrumentRecord& r : records)
    books.ProductPropertyDict.set(r.InstrumentID, r);
  // The instrument table holds the book's records, for the queries that select from it.
  std::vector<ledger::InstrumentRecord> rows;
  // Reads the book rather than records, so two records of one id give one row, the later one.
  for (const auto& [id, r] : books.ProductPropertyDict) rows.push_back(r);
  books.ProductPropertyData = std::move(rows);
}

void seed_positions(ledger::Ledger& books, accounting::RateSource& rates) {
  // Called for the record it leaves in the position book; the result is not needed.
  for (const auto& [id, ins] : books.ProductPropertyDict) position_of(books, rates, id);
  books.PositionDetailData = ledger::sorted_details(books.PositionDetailDict);
}

void seed_funds(ledger::Ledger& books, double balance) {
  books.AccountDict = starting_funds(balance);
}

}  // namespace velmora::korvane::backtest
