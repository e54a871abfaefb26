#include "korvane/rules/accounting/order_risk.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/ledger/order_tally.h"
#include "korvane/rules/ledger/trade_keys.h"

namespace velmora::korvane::trader::accounting {

namespace {

// Which instruments' orders and trades count for the asked one.
class Scope {
 public:
  Scope(const std::string& id, const InstrumentLookup& instruments)
      : id_(id), instruments_(instruments) {
    const InstrumentRecord* ins = instruments(id);
    if (ins && ins->is_option()) underlying_ = ins->UnderlyingInstrID;
  }

  bool order_counts(const std::string& InstrumentID) const {
    return underlying_ ? same_underlying(InstrumentID) : counts_for(id_, InstrumentID);
  }
  // A spread's trades do not count for its legs.
  bool trade_counts(const std::string& InstrumentID) const {
    if (underlying_) return same_underlying(InstrumentID);
    return InstrumentID == id_ || id_.empty();
  }

 private:
  bool same_underlying(const std::string& InstrumentID) const {
    const InstrumentRecord* ins = instruments_(InstrumentID);
    return ins && ins->UnderlyingInstrID == *underlying_;
  }

  const std::string& id_;
  const InstrumentLookup& instruments_;
  std::optional<std::string> underlying_;  // set for an option
};

bool is_cancel(char OrderStatus) {
  return OrderStatus == ctp::THOST_FTDC_OST_PartTradedNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_NoTradeNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_Canceled;
}

// Both sides of a trade of the account with itself carry one trade number. Off CZCE the number
// repeats; on CZCE the two sides get consecutive numbers, so neighbours in the book with numbers
// one apart and opposite directions count. A CZCE number that does not read pairs with nothing.
int self_trades(const std::vector<const TradeRecord*>& trades) {
  int count = 0;
  std::set<std::pair<std::string, std::string>> seen;
  std::optional<ledger::TradeTally::Numbered> previous;
  for (const TradeRecord* t : trades) {
    if (t->ExchangeID != "CZCE") {
      if (!seen.insert({t->TradeID, t->ExchangeID}).second) ++count;
      continue;
    }
    ledger::TradeTally::Numbered n{ledger::TradeNumber::parse(t->TradeID), t->Direction};
    if (previous && ledger::TradeTally::pairs(*previous, n)) ++count;
    previous = std::move(n);
  }
  return count;
}

// Orders of one kind that repeat an earlier one (ledger::OrderTerms).
int repeats(const std::vector<const OrderRecord*>& orders) {
  std::set<ledger::OrderTerms> seen;
  int count = 0;
  for (const OrderRecord* o : orders)
    if (!seen.insert(ledger::OrderTerms::of(*o)).second) ++count;
  return count;
}

// The counters over the chosen orders and trades, each list in book order.
RiskCounts count_chosen(const std::vector<const OrderRecord*>& orders,
                        const std::vector<const TradeRecord*>& trades) {
  RiskCounts counts;
  OrderRisk& r = counts.risk;
  std::vector<const OrderRecord*> opens, closes;
  for (const OrderRecord* o : orders) {
    ++r.order_count;
    if (is_cancel(o->OrderStatus)) ++r.cancel_count;
    if (is_finished(*o) && o->VolumeTraded != 0) ++counts.has_volume_count;
    if (is_opening(*o)) {
      r.open_volume += o->VolumeTraded;
      opens.push_back(o);
    } else {
      closes.push_back(o);
    }
  }
  r.self_trade_count = self_trades(trades);
  r.order_exe = r.order_count + r.cancel_count;
  r.repeat_open = repeats(opens);
  r.repeat_close = repeats(closes);
  r.repeat = r.repeat_open + r.repeat_close;
  return counts;
}

// The counters of one instrument's orders and trades as the books' tallies keep them.
RiskCounts count_tallied(const ledger::OrderTally::Instrument* orders,
                         const ledger::TradeTally::Instrument* trades) {
  RiskCounts counts;
  OrderRisk& r = counts.risk;
  long long open_volume = 0;
  if (orders) {
    for (const auto& [cls, n] : orders->classes) {
      r.order_count += n.orders;
      if (is_cancel(cls.OrderStatus)) r.cancel_count += n.orders;
      if (is_finished_status(cls.OrderStatus) && cls.traded) counts.has_volume_count += n.orders;
      if (is_opening_flag(cls.CombOffsetFlag)) open_volume += n.VolumeTraded;
    }
    for (const auto& [flag, n] : orders->repeats)
      (is_opening_flag(flag) ? r.repeat_open : r.repeat_close) += n;
  }
  r.open_volume = static_cast<int>(open_volume);
  if (trades) r.self_trade_count = trades->repeated + trades->paired;
  r.order_exe = r.order_count + r.cancel_count;
  r.repeat = r.repeat_open + r.repeat_close;
  return counts;
}

// The entries of a book under several keys of its instrument index, in book order.
template <class Book>
auto entries_of(const Book& book, const std::vector<std::string>& ids) {
  std::vector<std::size_t> places;
  for (const std::string& id : ids) {
    const std::vector<std::size_t>& p = book.template places_by<ledger::ByInstrument>(id);
    places.insert(places.end(), p.begin(), p.end());
  }
  if (ids.size() > 1) std::sort(places.begin(), places.end());
  std::vector<const typename Book::value_type::second_type*> out;
  out.reserve(places.size());
  for (std::size_t p : places) out.push_back(&book.at(p));
  return out;
}

template <class Book>
std::vector<const typename Book::value_type::second_type*> all_of(const Book& book) {
  std::vector<const typename Book::value_type::second_type*> out;
  out.reserve(book.size());
  for (const auto& [k, r] : book) out.push_back(&r);
  return out;
}

}  // namespace

bool counts_for(const std::string& asked, const std::string& InstrumentID) {
  if (asked.empty() || InstrumentID == asked) return true;
  if (is_spread(asked) || !is_spread(InstrumentID)) return false;
  const std::vector<std::string> legs = legs_of(InstrumentID);
  return std::find(legs.begin(), legs.end(), asked) != legs.end();
}

RiskCounts count_order_risk(std::span<const OrderRecord> orders,
                            std::span<const TradeRecord> trades, const std::string& InstrumentID,
                            const InstrumentLookup& instruments) {
  if (orders.empty()) return {};
  Scope scope(InstrumentID, instruments);
  std::vector<const OrderRecord*> chosen_orders;
  for (const OrderRecord& o : orders)
    if (scope.order_counts(o.InstrumentID)) chosen_orders.push_back(&o);
  std::vector<const TradeRecord*> chosen_trades;
  for (const TradeRecord& t : trades)
    if (scope.trade_counts(t.InstrumentID)) chosen_trades.push_back(&t);
  return count_chosen(chosen_orders, chosen_trades);
}

RiskCounts count_order_risk(const ledger::Ledger& books, const std::string& InstrumentID,
                            const InstrumentLookup& instruments) {
  if (books.OrderDict.empty()) return {};
  if (InstrumentID.empty())  // the whole account
    return count_chosen(all_of(books.OrderDict), all_of(books.TradeDict));
  Scope scope(InstrumentID, instruments);
  std::vector<std::string> order_ids, trade_ids;
  books.OrderDict.each_key<ledger::ByInstrument>([&](const std::string& id) {
    if (scope.order_counts(id)) order_ids.push_back(id);
  });
  books.TradeDict.each_key<ledger::ByInstrument>([&](const std::string& id) {
    if (scope.trade_counts(id)) trade_ids.push_back(id);
  });
  if (order_ids.size() <= 1 && trade_ids.size() <= 1) {
    const auto& orders = books.OrderDict.tally<ledger::OrderTally>();
    const auto& trades = books.TradeDict.tally<ledger::TradeTally>();
    return count_tallied(order_ids.empty() ? nullptr : orders.of(order_ids.front()),
                         trade_ids.empty() ? nullptr : trades.of(trade_ids.front()));
  }
  // Orders of several instruments repeat each other's terms, and CZCE trades pair with their
  // neighbours across instruments: their lists are merged in book order and walked.
  return count_chosen(entries_of(books.OrderDict, order_ids),
                      entries_of(books.TradeDict, trade_ids));
}

void measure_otr(OrderRisk& r, double traded_orders) {
  r.otr_fixed.reset();
  r.otr_measured = OtrMeasured{r.order_exe / traded_orders - 1};
}

namespace {

// The exchange's ratio over counters taken from a book that holds orders.
OrderRisk with_ratio(RiskCounts counts, const std::string& InstrumentID,
                     const InstrumentLookup& instruments) {
  OrderRisk& r = counts.risk;
  const InstrumentRecord* ins = instruments(InstrumentID);
  std::string exchange = ins ? ins->ExchangeID : std::string();
  if (r.order_count == 0)
    r.otr_fixed = OtrFixed{0};
  else if (counts.has_volume_count != 0)
    measure_otr(r, counts.has_volume_count);
  else if (exchange == "CFFEX")
    r.otr_fixed = OtrFixed{1};
  else if (exchange == "DCE" || exchange == "CZCE" || exchange == "GFEX")
    r.otr_fixed = OtrFixed{3};
  else  // SHFE, INE, and an exchange that fixes no ratio
    measure_otr(r, 1);
  return r;
}

}  // namespace

OrderRisk order_risk(std::span<const OrderRecord> orders, std::span<const TradeRecord> trades,
                     const std::string& InstrumentID, const InstrumentLookup& instruments) {
  if (orders.empty()) return {};
  return with_ratio(count_order_risk(orders, trades, InstrumentID, instruments), InstrumentID,
                    instruments);
}

OrderRisk order_risk(const ledger::Ledger& books, const std::string& InstrumentID,
                     const InstrumentLookup& instruments) {
  if (books.OrderDict.empty()) return {};
  return with_ratio(count_order_risk(books, InstrumentID, instruments), InstrumentID,
                    instruments);
}

}  // namespace velmora::korvane::trader::accounting
