#include "korvane/trader/accounting/order_risk.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "korvane/trader/accounting/frozen_volumes.h"
#include "korvane/trader/accounting/order_terms.h"
#include "korvane/trader/ledger/trade_keys.h"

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

  bool order_counts(const OrderRecord& o) const {
    return underlying_ ? same_underlying(o.InstrumentID) : counts_for(id_, o.InstrumentID);
  }
  // A spread's trades do not count for its legs.
  bool trade_counts(const TradeRecord& t) const {
    if (underlying_) return same_underlying(t.InstrumentID);
    return t.InstrumentID == id_ || id_.empty();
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

// Both sides of a trade of the account with itself carry one trade number. Off CZCE the number
// repeats; on CZCE the two sides get consecutive numbers, so neighbours in the book with numbers
// one apart and opposite directions count. A CZCE number that does not read pairs with nothing.
int self_trades(const std::vector<const TradeRecord*>& trades) {
  int count = 0;
  std::set<std::pair<std::string, std::string>> seen;
  bool has_previous = false;  // the previous CZCE trade read as a number
  ledger::TradeNumber previous;
  char previous_direction = '\0';
  for (const TradeRecord* t : trades) {
    if (t->ExchangeID != "CZCE") {
      if (!seen.insert({t->TradeID, t->ExchangeID}).second) ++count;
      continue;
    }
    std::optional<ledger::TradeNumber> n = ledger::TradeNumber::parse(t->TradeID);
    if (n && has_previous && previous.adjacent(*n) && previous_direction != t->Direction) ++count;
    has_previous = n.has_value();
    if (n) previous = std::move(*n);
    previous_direction = t->Direction;
  }
  return count;
}

// Orders of one kind that repeat an earlier one: same direction, flag, volume and price. A
// missing price (a market order not yet acknowledged) equals another missing price.
int repeats(const std::vector<const OrderRecord*>& orders) {
  using Key = std::tuple<char, std::string, int, bool, double>;
  std::set<Key> seen;
  int count = 0;
  for (const OrderRecord* o : orders) {
    bool no_price = std::isnan(o->LimitPrice);
    double price = no_price ? 0.0 : o->LimitPrice + 0.0;  // -0.0 equals 0.0
    if (!seen.insert({o->Direction, o->CombOffsetFlag, o->VolumeTotalOriginal, no_price, price})
             .second)
      ++count;
  }
  return count;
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
  RiskCounts counts;
  OrderRisk& r = counts.risk;
  if (orders.empty()) return counts;
  Scope scope(InstrumentID, instruments);
  std::vector<const OrderRecord*> opens, closes;
  for (const OrderRecord& o : orders) {
    if (!scope.order_counts(o)) continue;
    ++r.order_count;
    if (o.OrderStatus == ctp::THOST_FTDC_OST_PartTradedNotQueueing ||
        o.OrderStatus == ctp::THOST_FTDC_OST_NoTradeNotQueueing ||
        o.OrderStatus == ctp::THOST_FTDC_OST_Canceled)
      ++r.cancel_count;
    if (is_finished(o) && o.VolumeTraded != 0) ++counts.has_volume_count;
    if (is_opening(o)) {
      r.open_volume += o.VolumeTraded;
      opens.push_back(&o);
    } else {
      closes.push_back(&o);
    }
  }
  std::vector<const TradeRecord*> chosen;
  for (const TradeRecord& t : trades)
    if (scope.trade_counts(t)) chosen.push_back(&t);
  r.self_trade_count = self_trades(chosen);
  r.order_exe = r.order_count + r.cancel_count;
  r.repeat_open = repeats(opens);
  r.repeat_close = repeats(closes);
  r.repeat = r.repeat_open + r.repeat_close;
  return counts;
}

void measure_otr(OrderRisk& r, double traded_orders) {
  r.otr_fixed.reset();
  r.otr_measured = OtrMeasured{r.order_exe / traded_orders - 1};
}

OrderRisk order_risk(std::span<const OrderRecord> orders, std::span<const TradeRecord> trades,
                     const std::string& InstrumentID, const InstrumentLookup& instruments) {
  RiskCounts counts = count_order_risk(orders, trades, InstrumentID, instruments);
  OrderRisk& r = counts.risk;
  if (orders.empty()) return r;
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

}  // namespace velmora::korvane::trader::accounting
