#include "korvane/rules/accounting/positions.h"

#include <cmath>
#include <map>
#include <utility>

#include "ctp/constants.h"
#include "korvane/rules/accounting/position_marks.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::accounting {

using ledger::CombineDetailRecord;

namespace {

// What the sums of one computation fill in; the rest of the record comes from the terms.
struct Sums {
  int pos_long = 0, pos_long_today = 0, pos_short = 0, pos_short_today = 0;
  double cost_long = 0.0, cost_short = 0.0;                    // lots x opening price
  double position_cost_long = 0.0, position_cost_short = 0.0;  // lots x position price
  double margin = 0.0, exch_margin = 0.0, margin_long = 0.0, margin_short = 0.0;
  bool priced = false;  // the averages are wanted
  double long_mark = NAN, short_mark = NAN;
};

// The side's running amounts.
struct Side {
  int& pos;
  int& today;
  double& cost;
  double& position_cost;
  double& margin;
};
Side long_side(Sums& s) {
  return {s.pos_long, s.pos_long_today, s.cost_long, s.position_cost_long, s.margin_long};
}
Side short_side(Sums& s) {
  return {s.pos_short, s.pos_short_today, s.cost_short, s.position_cost_short, s.margin_short};
}

Sums instrument_sums(const PositionTerms& terms, const PositionSource& src,
                     const PositionForm& form) {
  Sums s;
  s.priced = true;
  for (const PositionDetailRecord* d : src.details) {
    const int lots = terms.time_first_volume ? d->TimeFirstVolume : d->Volume;
    // Margin goes with the lots a detail holds (Volume) wherever TimeFirstVolume counts them:
    // a released lot (TimeFirstVolume 0) is margined, a closed one (Volume 0) is not.
    const bool margined = d->Volume > 0;
    if (margined || form.margins_of_empty_details) {
      s.margin += d->Margin;
      s.exch_margin += d->ExchMargin;
    }
    if (form.buy_sell_only && d->Direction != ctp::THOST_FTDC_D_Buy &&
        d->Direction != ctp::THOST_FTDC_D_Sell)
      continue;
    Side side = d->Direction == ctp::THOST_FTDC_D_Buy ? long_side(s) : short_side(s);
    if (margined) side.margin += d->Margin;
    if (lots <= 0) continue;
    const bool today = d->OpenDate == src.TradingDay;
    side.pos += lots;
    side.cost += lots * d->OpenPrice;
    if (today) side.today += lots;
    side.position_cost += lots * (today ? d->OpenPrice : d->LastSettlementPrice);
  }
  s.long_mark = s.short_mark = src.quote ? mark_price(*src.quote) : src.settlement;
  return s;
}

// The directions of one combination's two legs, as its first records in book order give them.
struct LegDirections {
  char leg1 = '\0', leg2 = '\0';
  bool whole() const { return leg1 != '\0' && leg2 != '\0'; }
};

Sums spread_sums(const std::string& InstrumentID, const PositionTerms& terms,
                 const PositionSource& src) {
  Sums s;
  auto [leg1, leg2] = spread_leg_ids(InstrumentID);
  auto is_leg1 = [&](const CombineDetailRecord& r) {
    return r.LegID == 0 && r.InstrumentID == leg1;
  };
  auto is_leg2 = [&](const CombineDetailRecord& r) {
    return r.LegID == 1 && r.InstrumentID == leg2;
  };

  std::map<std::string, LegDirections> directions;
  for (const PairedLeg& p : src.paired) {
    LegDirections& d = directions[p.combine->ComTradeID];
    if (is_leg1(*p.combine) && d.leg1 == '\0') d.leg1 = p.combine->Direction;
    if (is_leg2(*p.combine) && d.leg2 == '\0') d.leg2 = p.combine->Direction;
  }
  // A combination that cannot be read whole (a leg's record or detail missing) has no side and
  // no price: it is left out altogether, as a record without its leg detail is. One sign, from
  // the last whole combination, serves them all: legs of opposite direction make leg two's
  // amounts count against leg one's.
  int sign = 0;
  for (auto it = src.paired.rbegin(); it != src.paired.rend() && sign == 0; ++it) {
    const LegDirections& d = directions[it->combine->ComTradeID];
    if (d.whole()) sign = d.leg1 != d.leg2 ? -1 : 1;
  }
  for (const PairedLeg& p : src.paired) {
    const CombineDetailRecord& r = *p.combine;
    const LegDirections& d = directions[r.ComTradeID];
    if (!d.whole()) continue;
    s.margin += r.Margin;
    s.exch_margin += r.ExchMargin;
    const bool first = is_leg1(r);
    if (!first && !is_leg2(r)) continue;
    // A leg-two record counts on the side of its combination's leg one.
    Side side = d.leg1 == ctp::THOST_FTDC_D_Buy ? long_side(s) : short_side(s);
    const bool today = r.OpenDate == src.TradingDay;
    const double basis = today ? p.detail->OpenPrice : p.detail->LastSettlementPrice;
    side.margin += r.Margin;
    if (first) {
      side.pos += r.TotalAmt;
      if (today) side.today += r.TotalAmt;
      side.cost += r.TotalAmt * p.detail->OpenPrice;
      side.position_cost += r.TotalAmt * basis;
    } else {
      side.cost += sign * r.TotalAmt * p.detail->OpenPrice * terms.leg2_scale;
      side.position_cost += sign * r.TotalAmt * basis * terms.leg2_scale;
    }
  }
  s.priced = src.listed;
  if (src.listed && src.spread_quote) {
    s.long_mark = src.spread_quote->BidPrice1;
    s.short_mark = src.spread_quote->AskPrice1;
  }
  return s;
}

// An unlisted spread without paired records: the broker's positions of the id, lots and
// margins only. Its today's lots are the records' own count of them.
Sums broker_sums(const PositionSource& src) {
  Sums s;
  for (const BrokerPositionRecord* r : src.broker) {
    s.exch_margin += r->ExchangeMargin;
    if (r->PosiDirection == ctp::THOST_FTDC_PD_Long) {
      s.margin_long += r->UseMargin;
      s.pos_long += r->Position;
      s.pos_long_today += r->TodayPosition;
    } else if (r->PosiDirection == ctp::THOST_FTDC_PD_Short) {
      s.margin_short += r->UseMargin;
      s.pos_short += r->Position;
      s.pos_short_today += r->TodayPosition;
    }
  }
  s.margin = s.margin_long + s.margin_short;
  return s;
}

Sums sums_of(const std::string& InstrumentID, const PositionTerms& terms, const PositionSource& src,
             const PositionForm& form) {
  if (!src.details_held) return {};
  if (InstrumentID.find('&') == std::string::npos) return instrument_sums(terms, src, form);
  if (!src.paired.empty()) return spread_sums(InstrumentID, terms, src);
  if (!src.listed) return broker_sums(src);
  return {};
}

}  // namespace

PositionSource position_source(const ledger::Ledger& books, const std::string& InstrumentID,
                               std::optional<market::SpreadQuote> spread_quote,
                               const PositionForm& form) {
  PositionSource src;
  src.TradingDay = books.TradingDay.value_or("");
  src.details_held = !books.PositionDetailDict.empty();
  if (!src.details_held) return src;
  if (InstrumentID.find('&') == std::string::npos) {
    // A detail that holds neither lots nor an open profit adds nothing but its margins, which
    // only the form that counts the margins of empty details reads.
    src.details = form.margins_of_empty_details ? books.details_of(InstrumentID)
                                                : books.held_details_of(InstrumentID);
    const std::vector<std::size_t>& every = books.PositionDetailDict.places_by(InstrumentID);
    if (!every.empty())
      src.settlement = books.PositionDetailDict.at(every.front()).LastSettlementPrice;
    src.quote = books.Quote.find(InstrumentID);
    return src;
  }
  src.listed = books.ProductPropertyDict.contains(InstrumentID);
  src.spread_quote = spread_quote;
  for (const auto& [k, r] : books.PositionCombineDetailDict) {
    if (r.CombInstrumentID != InstrumentID) continue;
    // The leg detail that backs a combination record is its own, of trade type "4".
    const std::string key = ledger::leg_detail_key(r, ctp::THOST_FTDC_TRDT_CombinationDerived);
    if (const PositionDetailRecord* d = books.PositionDetailDict.find(key))
      src.paired.push_back({&r, d});
  }
  if (src.paired.empty() && !src.listed) src.broker = books.PositionDict.find_by(InstrumentID);
  return src;
}

PositionRecord held_nothing(const std::string& InstrumentID, const PositionTerms& terms,
                            const FrozenPos& frozen) {
  PositionRecord p;
  p.margin_rate_long = terms.margin_rate_long;
  p.margin_rate_short = terms.margin_rate_short;
  p.margin_volume_long = terms.margin_volume_long;
  p.margin_volume_short = terms.margin_volume_short;
  p.instrument_id = p.InstrumentID = InstrumentID;
  p.exchange_id = p.ExchangeID = terms.exchange_id;
  p.ins_class = terms.ins_class;
  p.strike_price = terms.strike_price;
  p.long_frozen_today = frozen.long_frozen_today;
  p.long_frozen_his = frozen.long_frozen_his;
  p.short_frozen_today = frozen.short_frozen_today;
  p.short_frozen_his = frozen.short_frozen_his;
  p.commission = terms.commission;
  p.strike = terms.strike;
  return p;
}

PositionRecord compute_position(const std::string& InstrumentID, const PositionTerms& terms,
                                const PositionSource& source, const FrozenPos& frozen,
                                const PositionForm& form) {
  const Sums s = sums_of(InstrumentID, terms, source, form);
  PositionRecord p = held_nothing(InstrumentID, terms, frozen);
  p.pos_long = s.pos_long;
  p.pos_long_today = s.pos_long_today;
  p.pos_long_his = s.pos_long - s.pos_long_today;
  p.pos_short = s.pos_short;
  p.pos_short_today = s.pos_short_today;
  p.pos_short_his = s.pos_short - s.pos_short_today;
  if (s.priced && s.pos_long != 0) {
    p.open_price_long = s.cost_long / s.pos_long;
    p.position_price_long = s.position_cost_long / s.pos_long;
  }
  if (s.priced && s.pos_short != 0) {
    p.open_price_short = s.cost_short / s.pos_short;
    p.position_price_short = s.position_cost_short / s.pos_short;
  }
  p.margin = s.margin;
  p.exch_margin = s.exch_margin;
  p.margin_long = s.margin_long;
  p.margin_short = s.margin_short;
  if (s.priced) mark_sides(p, s.long_mark, s.short_mark, terms.VolumeMultiple);
  return p;
}

}  // namespace velmora::korvane::trader::accounting
