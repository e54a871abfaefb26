// The few readings of order records and instrument ids that every money rule shares: which
// orders are still working, which exchanges tell close-today apart by the order's own flag, the
// legs of a spread id, and the price a working order is valued at.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// Working: part traded and queueing, queueing, or sent and not yet acknowledged.
bool is_alive(const OrderRecord& o);
// The statuses of a working order.
inline constexpr char kWorkingStatuses[] = {'1', '3', 'a'};
// Done with: all traded, part traded or untraded and no longer queueing, cancelled.
bool is_finished(const OrderRecord& o);
bool is_finished_status(char OrderStatus);
bool is_opening(const OrderRecord& o);
// The same readings of an order's status and offset flag alone.
bool is_finished_status(char OrderStatus);
bool is_opening_flag(const std::string& CombOffsetFlag);

// SHFE and INE take the close flag of an order or trade as the word on today's contracts and
// earlier ones; the other exchanges do not.
bool flags_close_today(const std::string& ExchangeID);

// A spread id is a prefix, a blank, then two leg ids joined by "&".
bool is_spread(const std::string& id);
// The text after the last blank (the whole id without one), split at "&": a plain id is its own
// one leg.
std::vector<std::string> legs_of(const std::string& id);

// What one contract of an instrument trades at now: the last price once it has traded today,
// else the previous settlement price.
double quote_price(const Quote& q);

// The price a working order of one instrument is valued at. A limit order: its limit price. A
// market order (any-price, or the local record of one, whose price is missing) has none of its
// own and is valued at the instrument's quote, looked up once; without a quote, at 0, so that
// only the per-contract part of a rate counts.
class OrderPricing {
 public:
  OrderPricing(std::string InstrumentID, const QuoteLookup& quotes);
  double price_of(const OrderRecord& o);

 private:
  std::string id_;
  const QuoteLookup& quotes_;
  std::optional<double> market_;
};

bool is_market_order(const OrderRecord& o);

}  // namespace velmora::korvane::trader::accounting
