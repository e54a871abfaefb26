/*
 * Classifies orders by status and offset flag, reads spread ids by their text, and values orders
 * at a limit or quote price. is_finished and is_opening hand their field to the form that takes
 * the bare value, so both forms answer alike. Only OrderPricing keeps state: the market price it
 * derives once for its instrument.
 */
#include "korvane/rules/accounting/order_terms.h"

#include <cmath>
#include <utility>

#include "ctp/constants.h"

namespace velmora::korvane::trader::accounting {

// The header spells these statuses as bare characters; the build stops here if they differ from
// the CTP constants.
static_assert(kWorkingStatuses[0] == ctp::THOST_FTDC_OST_PartTradedQueueing &&
              kWorkingStatuses[1] == ctp::THOST_FTDC_OST_NoTradeQueueing &&
              kWorkingStatuses[2] == ctp::THOST_FTDC_OST_Unknown);

bool is_alive(const OrderRecord& o) {
  for (char status : kWorkingStatuses)
    if (o.OrderStatus == status) return true;
  return false;
}

bool is_finished(const OrderRecord& o) { return is_finished_status(o.OrderStatus); }

bool is_opening(const OrderRecord& o) { return is_opening_flag(o.CombOffsetFlag); }

bool is_finished_status(char OrderStatus) {
  return OrderStatus == ctp::THOST_FTDC_OST_AllTraded ||
         OrderStatus == ctp::THOST_FTDC_OST_PartTradedNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_NoTradeNotQueueing ||
         OrderStatus == ctp::THOST_FTDC_OST_Canceled;
}

// A flag of two characters, such as "00", does not count as opening, and neither does an empty
// one.
bool is_opening_flag(const std::string& CombOffsetFlag) {
  return CombOffsetFlag.size() == 1 && CombOffsetFlag[0] == ctp::THOST_FTDC_OF_Open;
}

bool flags_close_today(const std::string& ExchangeID) {
  return ExchangeID == "SHFE" || ExchangeID == "INE";
}

bool is_spread(const std::string& id) { return id.find('&') != std::string::npos; }

std::vector<std::string> legs_of(const std::string& id) {
  std::size_t blank = id.rfind(' ');
  std::string last = blank == std::string::npos ? id : id.substr(blank + 1);
  std::vector<std::string> legs;
  std::size_t from = 0;
  for (;;) {
    std::size_t amp = last.find('&', from);
    // At the last leg amp is npos and substr stops at the end of the text: "SP a&b" gives "a",
    // then "b".
    legs.push_back(last.substr(from, amp - from));
    if (amp == std::string::npos) break;
    from = amp + 1;
  }
  return legs;
}

double quote_price(const Quote& q) { return q.Volume > 0 ? q.LastPrice : q.PreSettlementPrice; }

bool is_market_order(const OrderRecord& o) {
  return std::isnan(o.LimitPrice) || o.OrderPriceType == ctp::THOST_FTDC_OPT_AnyPrice;
}

OrderPricing::OrderPricing(std::string InstrumentID, const QuoteLookup& quotes)
    : id_(std::move(InstrumentID)), quotes_(quotes) {}

double OrderPricing::price_of(const OrderRecord& o) {
  if (!is_market_order(o)) return o.LimitPrice;
  if (!market_) {
    std::optional<Quote> q = quotes_ ? quotes_(id_) : std::nullopt;
    double p = q ? quote_price(*q) : 0.0;
    // A missing or non-finite price is stored as 0, and the filled market_ prevents a second
    // lookup even when there was no quote.
    market_ = std::isfinite(p) ? p : 0.0;
  }
  return *market_;
}

}  // namespace velmora::korvane::trader::accounting
