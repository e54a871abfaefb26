// The position record of one instrument or spread, computed from what the account holds:
//
//   instrument  its position details: lots by side, today's apart (opened on the trading day),
//               the average opening price, the position price (today's lots at their opening
//               price, earlier lots at their last settlement price), the margins of the details
//               that hold lots, and the profits at the mark price (position_marks.h);
//   spread      its combination details whose leg details are in the detail book: lots of leg
//               one, per-lot prices of leg one less leg two (leg two in leg one's contract),
//               profits of the long side at the spread's bid and of the short side at its ask;
//               prices and profits only for a spread the instrument book lists. A spread without
//               such details that the book does not list takes the broker's own positions of the
//               spread id: their lots and margins, no prices.
//
// An account without any position detail holds nothing: every id gets the start values. The
// frozen close volumes and the commission rates are merged in last, always.
//
// The rule reads no session: it works on whatever books, terms and quotes it is given, and the
// forms that differ in what they count say so in PositionForm. A backtest keeps its positions as
// records of their own (its fills are booked into them), so its detail books stay empty.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/market/spread_quote.h"

namespace velmora::korvane::trader::accounting {

using ledger::BrokerPositionRecord;
using ledger::PositionDetailRecord;
using ledger::PositionRecord;

// What the forms of the computation count differently. The live position counts a detail of any
// direction but buy as short, and only the details that hold lots; the table forms count only
// buys and sells, and the margins of every detail.
struct PositionForm {
  bool buy_sell_only = false;
  bool margins_of_empty_details = false;
};

// A combination-detail record of the spread with the leg detail that backs it.
struct PairedLeg {
  const ledger::CombineDetailRecord* combine = nullptr;
  const PositionDetailRecord* detail = nullptr;
};

// The records and quotes one computation reads; pointers into books the caller keeps unchanged
// (under data_lock) until the computation returns.
struct PositionSource {
  std::string TradingDay;
  bool details_held = false;  // the detail book holds anything at all
  // An instrument: its details that hold lots or an open profit, in book order (every detail
  // where the form counts the margins of empty ones), the last settlement price of its first
  // detail, held or not (NaN without any), and its latest quote.
  std::vector<const PositionDetailRecord*> details;
  double settlement = NAN;
  const Quote* quote = nullptr;
  // A spread: its paired records in book order, whether the instrument book lists it, its best
  // prices when both legs are quoted, and the broker's positions of the id when it is unlisted.
  std::vector<PairedLeg> paired;
  bool listed = false;
  std::optional<market::SpreadQuote> spread_quote;
  std::vector<const BrokerPositionRecord*> broker;
};

// The source of an id in a ledger: the details through the ledger's indexes by instrument (a
// position costs no walk of the whole book, nor of the day's closed details: they add nothing to
// it); a spread's paired records by one pass over the combination details. The caller holds
// data_lock and gives the spread quote, and the form the source is read for.
PositionSource position_source(const ledger::Ledger& books, const std::string& InstrumentID,
                               std::optional<market::SpreadQuote> spread_quote = std::nullopt,
                               const PositionForm& form = {});

// The record of InstrumentID with nothing held: its terms' identity, rates and commission, and
// the frozen close volumes.
PositionRecord held_nothing(const std::string& InstrumentID, const PositionTerms& terms,
                            const FrozenPos& frozen);

// The position record of InstrumentID (a spread when it holds "&").
PositionRecord compute_position(const std::string& InstrumentID, const PositionTerms& terms,
                                const PositionSource& source, const FrozenPos& frozen,
                                const PositionForm& form = {});

}  // namespace velmora::korvane::trader::accounting
