/*
 * Computes one instrument's position record by summing its rows. position_by_sums gets the terms
 * first, then reads the rows, starts from the record held_nothing makes, and fills it from the
 * detail rows or, when there are none, from the spread legs. Long and short are summed separately
 * and stored through member pointers, so both sides share put_side. mark_sides comes last, once
 * the sums are in the record.
 */
#include "korvane/sessions/tables/sum_position.h"

#include <cmath>

#include "ctp/constants.h"
#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/money_operations.h"
#include "korvane/rules/accounting/position_marks.h"
#include "korvane/rules/accounting/positions.h"
#include "korvane/sessions/tables/sum_rows.h"

namespace velmora::korvane::trader::tables {

using accounting::PositionTerms;
using ledger::PositionRecord;

namespace {

// A spread in its first leg's own terms; leg two's symbol rates are asked too (they fill its
// rate cache) when leg one is no option.
PositionTerms spread_terms(const std::string& id, const accounting::InstrumentLookup& instruments,
                           accounting::RateSource& rates, const accounting::QuoteLookup& quotes) {
  auto [leg1, leg2] = accounting::spread_leg_ids(id);
  // Both legs are checked before the rate source is used, so an unknown leg throws without a rate
  // having been asked.
  if (!instruments(leg1)) throw accounting::UnknownInstrument(leg1);
  if (!instruments(leg2)) throw accounting::UnknownInstrument(leg2);
  PositionTerms t = accounting::instrument_terms(leg1, instruments, rates, quotes);
  // A spread's combination details count their own lots, on every exchange.
  t.time_first_volume = false;
  if (t.ins_class == "FUTURE") {
    rates.margin(leg2);
    rates.commission(leg2);
  }
  return t;
}

// The record keys of one side.
struct SideKeys {
  int PositionRecord::*pos;
  int PositionRecord::*today;
  int PositionRecord::*his;
  double PositionRecord::*margin;
  double PositionRecord::*open_price;
  double PositionRecord::*position_price;
};
// The initializers are positional and several members share a type, so a swapped pair would still
// compile and fill the wrong fields.
constexpr SideKeys kLong{&PositionRecord::pos_long,        &PositionRecord::pos_long_today,
                         &PositionRecord::pos_long_his,    &PositionRecord::margin_long,
                         &PositionRecord::open_price_long, &PositionRecord::position_price_long};
constexpr SideKeys kShort{&PositionRecord::pos_short,        &PositionRecord::pos_short_today,
                          &PositionRecord::pos_short_his,    &PositionRecord::margin_short,
                          &PositionRecord::open_price_short, &PositionRecord::position_price_short};

// A side without lots keeps its start values: no margin, no prices.
void put_side(PositionRecord& p, const SideKeys& k, const SideSums& s) {
  p.*k.pos = s.pos;
  p.*k.today = s.today;
  // What is left after today's lots: pos 5 with today 2 gives 3.
  p.*k.his = s.pos - s.today;
  // This return also keeps the divisions below from dividing by zero.
  if (s.pos == 0) return;
  p.*k.margin = s.margin;
  // An unpriced side keeps its lots and margin, but its two prices stay at their start values.
  if (!s.priced) return;
  // An average per lot: an open_cost of 300 over 3 lots gives 100.
  p.*k.open_price = s.open_cost / s.pos;
  p.*k.position_price = s.position_cost / s.pos;
}

void instrument_sums(PositionRecord& p, const SumRows& rows, const PositionTerms& terms) {
  // The record's total margins take in every detail row, whatever its direction; the per-side
  // margins come from detail_side.
  for (const auto& d : rows.details) {
    p.margin += d.Margin;
    p.exch_margin += d.ExchMargin;
  }
  put_side(p, kLong, detail_side(rows, ctp::THOST_FTDC_D_Buy, terms.time_first_volume));
  put_side(p, kShort, detail_side(rows, ctp::THOST_FTDC_D_Sell, terms.time_first_volume));
}

void spread_sums(PositionRecord& p, const SumRows& rows, const std::string& id) {
  auto [leg1, leg2] = accounting::spread_leg_ids(id);
  for (const auto& [c, d] : rows.legs) {
    // The totals use the margins of c alone; d adds nothing here.
    p.margin += c.Margin;
    p.exch_margin += c.ExchMargin;
  }
  put_side(p, kLong, spread_side(rows, ctp::THOST_FTDC_D_Buy, leg1, leg2));
  put_side(p, kShort, spread_side(rows, ctp::THOST_FTDC_D_Sell, leg1, leg2));
}

}  // namespace

PositionRecord position_by_sums(const ledger::Ledger& books, accounting::RateSource& rates,
                                const accounting::QuoteLookup& quotes,
                                const std::string& InstrumentID) {
  accounting::InstrumentCopies instruments(books);
  const PositionTerms terms =
      market::is_spread(InstrumentID)
          ? spread_terms(InstrumentID, instruments.lookup(), rates, quotes)
          : accounting::instrument_terms(InstrumentID, instruments.lookup(), rates, quotes);
  // Read after the terms, so however long the rate lookups take, the rows are no older than their
  // end.
  const SumRows rows = sum_rows(books, InstrumentID);
  PositionRecord p = accounting::held_nothing(InstrumentID, terms,
                                              accounting::get_frozen_pos(books, InstrumentID));
  if (!rows.details_held) return p;
  // A zero multiplier becomes NaN, so what is computed from it shows as missing and not as a
  // plausible number.
  const double multiple = terms.VolumeMultiple != 0 ? terms.VolumeMultiple : NAN;
  if (!rows.details.empty()) {
    instrument_sums(p, rows, terms);
    // Without a quote the first row's LastSettlementPrice is the mark; front() is valid because
    // details is not empty here. Both sides get the same mark, while a spread passes bid and ask.
    const double mark =
        rows.quote ? accounting::mark_price(*rows.quote) : rows.details.front().LastSettlementPrice;
    accounting::mark_sides(p, mark, mark, multiple);
  } else if (!rows.legs.empty()) {
    spread_sums(p, rows, InstrumentID);
    // Without a spread quote both prices are NaN, not 0, which would read as a real price.
    const double bid = rows.spread_quote ? rows.spread_quote->BidPrice1 : NAN;
    const double ask = rows.spread_quote ? rows.spread_quote->AskPrice1 : NAN;
    accounting::mark_sides(p, bid, ask, multiple);
  }
  return p;
}

}  // namespace velmora::korvane::trader::tables
