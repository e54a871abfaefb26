/*
 * Reads the books once and then works only on copies. sum_rows fills a SumRows while it holds
 * data_lock, and detail_side or spread_side later adds up one direction of it with no lock held.
 * The first serves an id with details of its own, the second a spread known only through its
 * combination details. Both compare open dates with the copied TradingDay, so a fill arriving
 * meanwhile cannot change which lots count as today's.
 */
#include "korvane/sessions/tables/sum_rows.h"

#include <mutex>

#include "ctp/constants.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/market/spread_quote.h"
#include "korvane/sessions/tables/trading_day.h"

namespace velmora::korvane::trader::tables {

namespace {

char other_side(char Direction) {
  return Direction == ctp::THOST_FTDC_D_Buy ? ctp::THOST_FTDC_D_Sell : ctp::THOST_FTDC_D_Buy;
}

}  // namespace

SumRows sum_rows(const ledger::Ledger& books, const std::string& InstrumentID) {
  SumRows r;
  std::lock_guard lk(books.data_lock);
  r.details_held = !books.PositionDetailDict.empty();
  if (!r.details_held) return r;
  r.TradingDay = books.TradingDay;
  for (const PositionDetailRecord* d : books.details_of(InstrumentID)) r.details.push_back(*d);
  // Details of its own win even for a spread id, which then leaves legs, listed and spread_quote
  // at their defaults.
  if (!r.details.empty() || !market::is_spread(InstrumentID)) {
    if (const ledger::QuoteRecord* q = books.Quote.find(InstrumentID)) r.quote = *q;
    return r;
  }
  auto [leg1, leg2] = accounting::spread_leg_ids(InstrumentID);
  for (const auto& [k, c] : books.PositionCombineDetailDict) {
    if (c.CombInstrumentID != InstrumentID) continue;
    if (const PositionDetailRecord* d = books.PositionDetailDict.find(
            ledger::leg_detail_key(c, ctp::THOST_FTDC_TRDT_CombinationDerived)))
      r.legs.emplace_back(c, *d);
  }
  r.listed = books.ProductPropertyDict.contains(InstrumentID);
  r.spread_quote = market::spread_quote_of(books, leg1, leg2);
  return r;
}

SideSums detail_side(const SumRows& rows, char Direction, bool time_first_volume) {
  SideSums s;
  s.priced = true;
  for (const PositionDetailRecord& d : rows.details) {
    if (d.Direction != Direction) continue;
    const int lots = time_first_volume ? d.TimeFirstVolume : d.Volume;
    const bool today = d.OpenDate == trading_day(rows.TradingDay);
    s.pos += lots;
    if (today) s.today += lots;
    s.margin += d.Margin;
    s.open_cost += lots * d.OpenPrice;
    // Two lots opened today at 100 and three earlier ones opened at 90 and last settled at 95 give
    // an open_cost of 470 and a position_cost of 200 + 285 = 485.
    s.position_cost += lots * (today ? d.OpenPrice : d.LastSettlementPrice);
  }
  return s;
}

SideSums spread_side(const SumRows& rows, char Direction, const std::string& leg1,
                     const std::string& leg2) {
  const char second_direction = other_side(Direction);
  auto first = [&](const CombineDetailRecord& c) {
    return c.Direction == Direction && c.InstrumentID == leg1;
  };
  auto second = [&](const CombineDetailRecord& c) {
    return c.Direction == second_direction && c.InstrumentID == leg2;
  };
  SideSums s;
  for (const auto& [c, d] : rows.legs) {
    // Leg two has combination rows of its own, so counting them here too would double the lots.
    if (!first(c)) continue;
    s.pos += c.TotalAmt;
    if (c.OpenDate == trading_day(rows.TradingDay)) s.today += c.TotalAmt;
  }
  if (s.pos == 0) return s;
  // Margin, unlike the lots, is taken from both legs.
  for (const auto& [c, d] : rows.legs)
    if (first(c) || second(c)) s.margin += c.Margin;
  if (!rows.listed) return s;
  // Leg one's costs less leg two's, each leg totalled on its own.
  double open1 = 0.0, open2 = 0.0, position1 = 0.0, position2 = 0.0;
  for (const auto& [c, d] : rows.legs) {
    const bool is_first = first(c);
    if (!is_first && !second(c)) continue;
    const bool today = c.OpenDate == trading_day(rows.TradingDay);
    (is_first ? open1 : open2) += c.TotalAmt * d.OpenPrice;
    (is_first ? position1 : position2) +=
        c.TotalAmt * (today ? d.OpenPrice : d.LastSettlementPrice);
  }
  s.priced = true;
  // With two lots of leg one opened at 100 and two of leg two at 90, this is 200 - 180 = 20, or 10
  // per spread lot.
  s.open_cost = open1 - open2;
  s.position_cost = position1 - position2;
  return s;
}

}  // namespace velmora::korvane::trader::tables
