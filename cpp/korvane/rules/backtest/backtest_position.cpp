/*
 * Creates position records on first use and finds the contract size they are counted in.
 */
#include "korvane/rules/backtest/backtest_position.h"

#include "korvane/rules/backtest/backtest_rates.h"
#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/position_compute.h"
#include "korvane/rules/accounting/positions.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::backtest {

ledger::PositionRecord flat_position(const ledger::Ledger& books, accounting::RateSource& rates,
                                     const std::string& InstrumentID) {
  // The backtest's rates never wait, so the terms may be taken under the caller's lock.
  const accounting::PositionTerms terms = accounting::position_terms_of(
      books, rates, accounting::book_quotes(books), InstrumentID, accounting::SpreadClass::LegOne);
  return accounting::held_nothing(InstrumentID, terms, accounting::FrozenPos{});
}

ledger::PositionRecord& position_of(ledger::Ledger& books, accounting::RateSource& rates,
                                    const std::string& InstrumentID) {
  // A stored record is returned as it stands; rebuilding it would drop the volumes and profits
  // booked so far.
  if (ledger::PositionRecord* p = books.Position.find(InstrumentID)) return *p;
  // flat_position finishes before set is called, so an exception from it leaves the book
  // unchanged.
  return books.Position.set(InstrumentID, flat_position(books, rates, InstrumentID));
}

int contract_size(const ledger::Ledger& books, const std::string& InstrumentID) {
  const ledger::InstrumentBook& book = books.ProductPropertyDict;
  // A combination is sized from its legs' records and its own is not read; both legs must be in
  // the book even when leg one alone decides the size.
  if (!trader::market::is_spread(InstrumentID))
    return instrument_of(book, InstrumentID).VolumeMultiple;
  auto [leg1, leg2] = accounting::spread_leg_ids(InstrumentID);
  return accounting::spread_size(instrument_of(book, leg1), instrument_of(book, leg2))
      .VolumeMultiple;
}

}  // namespace velmora::korvane::backtest
