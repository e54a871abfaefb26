/*
 * Keeps running per-instrument counts of orders and trades, so a reader looks up finished totals
 * instead of scanning a book. Each link adds one record's share to the counts and unlink takes the
 * same share off, so the two must derive identical keys. An instrument's entry appears with its
 * first record and goes with its last, which makes a null lookup mean there is nothing to count.
 */
#include "korvane/rules/ledger/order_tally.h"

#include <cmath>
#include <iterator>
#include <utility>

namespace velmora::korvane::trader::ledger {

namespace {

// Unlike operator[], a miss adds no entry. The pointer leads into the map and dangles once unlink
// or clear drops that entry.
template <class Map>
const typename Map::mapped_type* found(const Map& m, const std::string& k) {
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}

bool numbers_pairs(const std::string& ExchangeID) { return ExchangeID == "CZCE"; }

}  // namespace

OrderTerms OrderTerms::of(const OrderRecord& o) {
  OrderTerms t;
  t.Direction = o.Direction;
  t.CombOffsetFlag = o.CombOffsetFlag;
  t.VolumeTotalOriginal = o.VolumeTotalOriginal;
  // NaN is unordered even against itself and would break the map's key order, so a flag stands in
  // for it and the price becomes 0.0.
  t.no_price = std::isnan(o.LimitPrice);
  t.price = t.no_price ? 0.0 : o.LimitPrice + 0.0;
  return t;
}

// ---- orders

const OrderTally::Instrument* OrderTally::of(const std::string& InstrumentID) const {
  return found(by_instrument_, InstrumentID);
}

void OrderTally::link(std::size_t, const OrderRecord& o) {
  Instrument& ins = by_instrument_[o.InstrumentID];
  Count& c = ins.classes[{o.OrderStatus, o.CombOffsetFlag, o.VolumeTraded != 0}];
  ++c.orders;
  c.VolumeTraded += o.VolumeTraded;
  // The first order with given terms is no repeat: three alike give terms 3 and repeats 2.
  if (++ins.terms[OrderTerms::of(o)] > 1) ++ins.repeats[o.CombOffsetFlag];
}

// Needs the record as it was when linked. With OrderStatus or VolumeTraded already changed, the
// lookup would miss the class that counted it.
void OrderTally::unlink(std::size_t, const OrderRecord& o) {
  auto it = by_instrument_.find(o.InstrumentID);
  if (it == by_instrument_.end()) return;
  Instrument& ins = it->second;
  auto c = ins.classes.find({o.OrderStatus, o.CombOffsetFlag, o.VolumeTraded != 0});
  if (c != ins.classes.end()) {
    c->second.VolumeTraded -= o.VolumeTraded;
    if (--c->second.orders == 0) ins.classes.erase(c);
  }
  auto t = ins.terms.find(OrderTerms::of(o));
  if (t != ins.terms.end()) {
    // Tested before the decrement, mirroring link: going from 3 alike to 2 takes repeats from 2 to
    // 1.
    if (t->second > 1) {
      auto r = ins.repeats.find(o.CombOffsetFlag);
      if (r != ins.repeats.end() && --r->second == 0) ins.repeats.erase(r);
    }
    if (--t->second == 0) ins.terms.erase(t);
  }
  if (ins.classes.empty()) by_instrument_.erase(it);
}

// ---- trades

const TradeTally::Instrument* TradeTally::of(const std::string& InstrumentID) const {
  return found(by_instrument_, InstrumentID);
}

bool TradeTally::pairs(const Numbered& before, const Numbered& t) {
  return before.number && t.number && before.number->adjacent(*t.number) &&
         before.Direction != t.Direction;
}

void TradeTally::link(std::size_t place, const TradeRecord& t) {
  Instrument& ins = by_instrument_[t.InstrumentID];
  if (!numbers_pairs(t.ExchangeID)) {
    if (++ins.ids[{t.TradeID, t.ExchangeID}] > 1) ++ins.repeated;
    return;
  }
  // Keyed by place, so the map neighbours are the neighbours in the book even when places arrive
  // out of order.
  auto [it, fresh] = ins.numbered.emplace(place, Numbered{TradeNumber::parse(t.TradeID), t.Direction});
  if (!fresh) return;
  const bool has_before = it != ins.numbered.begin();
  const auto after = std::next(it);
  const bool has_after = after != ins.numbered.end();
  // The neighbours the new trade comes between no longer meet.
  if (has_before && has_after && pairs(std::prev(it)->second, after->second)) --ins.paired;
  if (has_before && pairs(std::prev(it)->second, it->second)) ++ins.paired;
  if (has_after && pairs(it->second, after->second)) ++ins.paired;
}

void TradeTally::unlink(std::size_t place, const TradeRecord& t) {
  auto found_ins = by_instrument_.find(t.InstrumentID);
  if (found_ins == by_instrument_.end()) return;
  Instrument& ins = found_ins->second;
  if (!numbers_pairs(t.ExchangeID)) {
    auto id = ins.ids.find({t.TradeID, t.ExchangeID});
    if (id == ins.ids.end()) return;
    if (id->second > 1) --ins.repeated;
    if (--id->second == 0) ins.ids.erase(id);
  } else {
    auto it = ins.numbered.find(place);
    if (it == ins.numbered.end()) return;
    const bool has_before = it != ins.numbered.begin();
    const auto after = std::next(it);
    const bool has_after = after != ins.numbered.end();
    // Undoes link's three steps while the entry still stands. If A and C pair and an unpaired B
    // sits between them, linking B took paired from 1 to 0, and removing it restores 1.
    if (has_before && pairs(std::prev(it)->second, it->second)) --ins.paired;
    if (has_after && pairs(it->second, after->second)) --ins.paired;
    if (has_before && has_after && pairs(std::prev(it)->second, after->second)) ++ins.paired;
    ins.numbered.erase(it);
  }
  if (ins.ids.empty() && ins.numbered.empty()) by_instrument_.erase(found_ins);
}

}  // namespace velmora::korvane::trader::ledger
