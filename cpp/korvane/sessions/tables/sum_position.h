// The position record of one instrument by sums over copies of the dictionary books (the
// session's `_get_position3`), beside the live computation of accounting/positions.h. It keeps
// nothing and writes no book, the position cache included.
//
//   instrument  (any id with details of its own) sums over its details by side: Direction "0"
//               long, "1" short, whatever their trade type or volume; margins of every detail,
//               a side's margin from its own details once it holds lots; marked at the quote's
//               last price within its limits (else the previous settlement price), without a
//               quote at the first detail's last settlement price.
//   spread      (an id holding "&" without details of its own) sums over its combination
//               details whose leg details the book holds: a side's lots are leg one's, its
//               prices leg one's costs less leg two's per lot, for a spread the instrument book
//               lists; the long side marked at the spread's bid, the short side at its ask.
//
// A spread is measured in its first leg's terms: exchange, kind and strike, contract size and
// rates (an option leg's by the option lookups), leg two's symbol rates fetched too when leg one
// is no option. A contract size of 0 makes the profits NaN. The frozen close volumes and the
// commission rates are merged in last, always.
#pragma once

#include <string>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/ledger/position_record.h"

namespace velmora::korvane::trader::tables {

// Rates are asked before data_lock is taken, never while holding it. Throws
// accounting::UnknownInstrument for an id (a spread: a leg) the instrument book does not hold and
// std::invalid_argument for a malformed spread id, before any rate lookup; NoTradingDay when a
// today test meets a session without a trading day.
ledger::PositionRecord position_by_sums(const ledger::Ledger& books, accounting::RateSource& rates,
                                        const accounting::QuoteLookup& quotes,
                                        const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::tables
