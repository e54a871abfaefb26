#include "korvane/sessions/live/money_operations.h"

#include <limits>
#include <variant>

#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/live/live_rates.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

std::optional<int> volume_multiple(TraderApi& s, const std::string& InstrumentID) {
  return accounting::volume_multiple(s.ledger, InstrumentID);
}

std::optional<double> get_option_royalty(TraderApi& s, const std::string& InstrumentID,
                                         double InputPrice) {
  return accounting::get_option_royalty(s.ledger, InstrumentID, InputPrice);
}

std::optional<double> get_option_magin(TraderApi& s, const std::string& InstrumentID,
                                       const TradeCostQuery& q, bool block) {
  // The query goes out with the caller's values as given. A price that is no number raises, as
  // it always has, only once the option is known and its trade cost asked.
  const bool number = std::holds_alternative<double>(q.InputPrice) ||
                      std::holds_alternative<long long>(q.InputPrice);
  const double price = number ? requests::as_double(q.InputPrice, "InputPrice")
                              : std::numeric_limits<double>::quiet_NaN();
  LiveRates rates(s, block, q);
  std::optional<double> r = accounting::get_option_magin(s.ledger, rates, InstrumentID, price);
  if (r && !number) requests::as_double(q.InputPrice, "InputPrice");
  return r;
}

double get_trade_commission(TraderApi& s, const accounting::TradeSelection& selection, bool block) {
  LiveRates rates(s, block);
  return accounting::get_trade_commission(s.ledger, rates, selection);
}

namespace {

// Where the caller may wait, a quote the book lacks is worth a query: without it a spread or a
// market order holds back nothing but the per-lot part of its rates.
accounting::QuoteLookup priced(TraderApi& s, bool block) {
  return quotes(s, block ? front_snapshot(s) : QuoteSnapshot{});
}

}  // namespace

double get_frozen_margin(TraderApi& s, const std::string& InstrumentID, bool block) {
  LiveRates rates(s, block);
  return accounting::get_frozen_margin(s.ledger, rates, priced(s, block), InstrumentID);
}

double get_pos_margin(TraderApi& s) { return accounting::get_pos_margin(s.ledger); }

double get_frozen_commission(TraderApi& s, const std::string& InstrumentID, bool block) {
  LiveRates rates(s, block);
  return accounting::get_frozen_commission(s.ledger, rates, priced(s, block), InstrumentID);
}

accounting::FrozenPos get_frozen_pos(TraderApi& s, const std::string& InstrumentID) {
  return accounting::get_frozen_pos(s.ledger, InstrumentID);
}

accounting::OrderRisk get_order_risk(TraderApi& s, const std::string& InstrumentID) {
  return accounting::get_order_risk(s.ledger, InstrumentID);
}

}  // namespace velmora::korvane::trader
