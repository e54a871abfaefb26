// A replayed quote: the depth-market-data fields of a recorded row with the enrichment the trading
// side's quotes carry, plus the row's time point (datetime, the moment a day row is dated by) and
// the quote's own moment (ctp_datetime, the moment a fill signalled on it is dated by), both kept
// as the replay gives them.
//
// The backtest stores its quotes in the ledger's quote book, which the marking and the spread
// quotes read as for the live side; the two moments of each stored quote are kept beside it, in
// a book of their own, by the same key.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/date_time.h"
#include "core/record.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

struct QuoteMoments {
  core::DateTime datetime;
  core::DateTime ctp_datetime;
};

using QuoteMomentBook = ledger::OrderedMap<QuoteMoments>;

struct BacktestQuote : ledger::QuoteRecord {
  core::DateTime datetime;
  core::DateTime ctp_datetime;
  static constexpr auto fields =
      core::table_cat(ledger::QuoteRecord::fields,
                     core::make_table(core::field("datetime", &BacktestQuote::datetime),
                                     core::field("ctp_datetime", &BacktestQuote::ctp_datetime)));

  QuoteMoments moments() const { return {datetime, ctp_datetime}; }
};

// The stored quote of InstrumentID with its moments; none when the quote book holds none. A quote
// stored without moments (none were kept for it) shows the empty moment. The caller holds
// data_lock.
std::optional<BacktestQuote> stored_quote(const ledger::Ledger& books,
                                          const QuoteMomentBook& moments,
                                          const std::string& InstrumentID);

// Stores q as the quote of its instrument, replacing the one before. The caller holds data_lock.
void store_quote(ledger::Ledger& books, QuoteMomentBook& moments, const BacktestQuote& q);

// Removes the stored quote of InstrumentID and its moments, as an unsubscription does. The caller
// holds data_lock.
void forget_quote(ledger::Ledger& books, QuoteMomentBook& moments, const std::string& InstrumentID);

}  // namespace velmora::korvane::backtest
