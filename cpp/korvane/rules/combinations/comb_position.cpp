/*
 * Values a spread from the single-leg position details of its two legs. The ledger form of
 * comb_position fetches the terms, copies details and quotes under data_lock, reads the frozen
 * volumes, and passes it all to the form that works on values alone. That form runs side_of once
 * for each direction of leg one: lots counts what the legs can pair, and by_open_price with
 * amount_of puts a price on it. Because details and quotes are copies, a later change to the books
 * does not reach a valuation under way.
 */
#include "korvane/rules/combinations/comb_position.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ctp/constants.h"
#include "korvane/rules/accounting/money_operations.h"
#include "korvane/rules/accounting/position_compute.h"
#include "korvane/rules/accounting/positions.h"
#include "korvane/rules/entry/price_checks.h"

namespace velmora::korvane::trader::combinations {

namespace {

using Details = std::vector<PositionDetailRecord>;

constexpr char kLong = ctp::THOST_FTDC_D_Buy;
constexpr char kShort = ctp::THOST_FTDC_D_Sell;

// The lots of one direction, all of them or only those opened on the trading day.
int lots(const Details& d, char direction, bool tfv, const std::string* today = nullptr) {
  int n = 0;
  for (const auto& r : d)
    if (r.Direction == direction && (!today || r.OpenDate == *today)) n += lots_of(r, tfv);
  return n;
}

// The amount paid for the first units lots of one direction, walking the list in its order; the
// detail that does not fit whole gives only what is still missing.
double amount_of(const Details& ordered, char direction, int units, bool tfv) {
  // With units 5 over 3 lots at 10 and 4 lots at 12, this adds 3 * 10, then 2 * 12, and returns
  // 54. units must not exceed the lots of that direction, or the sum covers fewer lots than the
  // caller divides by; side_of ensures this by taking the smaller leg.
  int taken = 0;
  double amount = 0.0;
  for (const auto& d : ordered) {
    if (taken >= units) break;
    if (d.Direction != direction) continue;
    const int v = lots_of(d, tfv);
    if (taken + v <= units) {
      taken += v;
      amount += v * d.OpenPrice;
    } else {
      amount += (units - taken) * d.OpenPrice;
      taken = units;
    }
  }
  return amount;
}

// One side: the units of leg one held one way against leg two held the other way.
struct Side {
  int pos = 0, today = 0;
  // NaN marks a side without units, so that it is not mistaken for a spread opened at 0, which is
  // a possible price difference.
  double open_price = NAN;
};

Side side_of(const LegBooks& legs, char leg1_direction, bool leg1_ascending, bool tfv) {
  const char leg2_direction = leg1_direction == kLong ? kShort : kLong;
  Side s;
  // Lots beyond the shorter leg are left out. Leg one long 5 (3 today) against leg two short 4 (1
  // today) gives pos 4 and today 1, hence 3 earlier units.
  s.pos = std::min(lots(legs.leg1, leg1_direction, tfv), lots(legs.leg2, leg2_direction, tfv));
  s.today = std::min(lots(legs.leg1, leg1_direction, tfv, &legs.TradingDay),
                     lots(legs.leg2, leg2_direction, tfv, &legs.TradingDay));
  // Leaves before the division by pos below and keeps open_price at NaN.
  if (s.pos == 0) return s;
  const double leg1 =
      amount_of(by_open_price(legs.leg1, leg1_ascending), leg1_direction, s.pos, tfv);
  // Leg two is sorted the other way round because its price is subtracted: a low leg one and a
  // high leg two both lower the spread. With leg one long at 100 and 110 and leg two short at 60,
  // one lot each, the ascending order gives 100 - 60 = 40, the descending one 110 - 60 = 50.
  const double leg2 =
      amount_of(by_open_price(legs.leg2, !leg1_ascending), leg2_direction, s.pos, tfv);
  s.open_price = (leg1 - leg2) / s.pos;
  return s;
}

}  // namespace

Details by_open_price(Details d, bool ascending) {
  // Both orders use a strict comparison, as the sort requires; reversing an ascending list instead
  // would also turn round the lots of equal price.
  std::stable_sort(d.begin(), d.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? a.OpenPrice < b.OpenPrice : a.OpenPrice > b.OpenPrice;
  });
  return d;
}

LegBooks leg_details(const ledger::Ledger& books, const std::string& leg1, const std::string& leg2,
                     bool time_first_volume) {
  LegBooks out;
  out.TradingDay = books.TradingDay.value_or("");
  auto copy = [&](const std::string& leg, Details& into) {
    // The records are copied, not pointed to, so the result can be used after the caller lets go
    // of data_lock.
    for (const PositionDetailRecord* d : books.details_of(leg))
      if (lots_of(*d, time_first_volume) != 0) into.push_back(*d);
  };
  copy(leg1, out.leg1);
  copy(leg2, out.leg2);
  return out;
}

LegQuotes leg_quotes(const ledger::Ledger& books, const std::string& leg1,
                     const std::string& leg2) {
  auto copy = [&](const std::string& leg) -> std::optional<QuoteRecord> {
    const QuoteRecord* q = books.Quote.find(leg);
    return q ? std::optional(*q) : std::nullopt;
  };
  return {copy(leg1), copy(leg2)};
}

PositionRecord comb_position(const std::string& InstrumentID,
                             const accounting::PositionTerms& terms, const LegBooks& legs,
                             const LegQuotes& quotes, bool best_price,
                             const accounting::FrozenPos& frozen) {
  PositionRecord p = accounting::held_nothing(InstrumentID, terms, frozen);
  // Without lots in both legs there is no unit, and the record goes back as held_nothing made it.
  if (legs.leg1.empty() || legs.leg2.empty()) return p;
  const bool tfv = terms.time_first_volume;
  // The most favourable long spread buys leg one cheapest and sells leg two dearest; the most
  // favourable short spread sells leg one dearest and buys leg two cheapest.
  const Side l = side_of(legs, kLong, best_price, tfv);
  const Side s = side_of(legs, kShort, !best_price, tfv);
  p.pos_long = l.pos;
  p.pos_long_today = l.today;
  p.pos_long_his = l.pos - l.today;
  p.open_price_long = p.position_price_long = l.open_price;
  p.pos_short = s.pos;
  p.pos_short_today = s.today;
  p.pos_short_his = s.pos - s.today;
  p.open_price_short = p.position_price_short = s.open_price;

  // Each side is marked with prices of both legs, so one missing or unusable quote leaves both
  // floating profits as they were.
  const bool marked = quotes.leg1 && quotes.leg2 && (l.pos != 0 || s.pos != 0) &&
                      entry::check_price(*quotes.leg1) && entry::check_price(*quotes.leg2);
  if (!marked) return p;
  const QuoteRecord& q1 = *quotes.leg1;
  const QuoteRecord& q2 = *quotes.leg2;
  const double size = terms.VolumeMultiple;
  // Closing a long unit sells leg one at its bid and buys leg two at its ask. Opened at 40, with
  // bid 105 and ask 58, 2 units of size 10 earn (47 - 40) * 2 * 10 = 140. The test on pos keeps
  // the NaN price of an empty side out of the profit.
  if (l.pos != 0) p.float_profit_long = (q1.BidPrice1 - q2.AskPrice1 - l.open_price) * l.pos * size;
  if (s.pos != 0)
    p.float_profit_short = (s.open_price - (q1.AskPrice1 - q2.BidPrice1)) * s.pos * size;
  return p;
}

PositionRecord comb_position(const ledger::Ledger& books, accounting::RateSource& rates,
                             const accounting::QuoteLookup& quotes, const std::string& InstrumentID,
                             bool best_price) {
  const accounting::PositionTerms terms = accounting::position_terms_of(
      books, rates, quotes, InstrumentID, accounting::SpreadClass::Listed);
  auto [leg1, leg2] = accounting::spread_leg_ids(InstrumentID);
  // Declared outside the locked block so that the copies outlive it.
  LegBooks legs;
  LegQuotes quotes_now;
  {
    std::lock_guard lk(books.data_lock);
    legs = leg_details(books, leg1, leg2, terms.time_first_volume);
    quotes_now = leg_quotes(books, leg1, leg2);
  }
  const accounting::FrozenPos frozen = accounting::get_frozen_pos(books, InstrumentID);
  return comb_position(InstrumentID, terms, legs, quotes_now, best_price, frozen);
}

}  // namespace velmora::korvane::trader::combinations
