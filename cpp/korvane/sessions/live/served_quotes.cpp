// The quote and funds operations served from the user's request channel, and the spread quote of
// two legs from the quotes the books hold. Each calls the function the session's Python method
// calls; a query to the front completes the request in place, as it does the caller's dict.
#include <nanobind/nanobind.h>

#include <mutex>
#include <optional>
#include <string>

#include "core/repr.h"
#include "korvane/rules/market/spread.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/quote_queries.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

namespace nb = nanobind;
using requests::OpCall;
using requests::OpResult;
using requests::reply;

template <class R>
OpResult reply_or_none(const std::optional<R>& r) {
  return r ? reply(*r) : nullptr;
}

// The quote the books hold for a leg id; KeyError when there is none.
market::LegQuote leg_quote(TraderApi& s, const core::Value& id) {
  const std::string* text = std::get_if<std::string>(&id);
  std::lock_guard lk(s.ledger.data_lock);
  const ledger::QuoteRecord* q = text ? s.ledger.Quote.find(*text) : nullptr;
  if (!q) throw nb::key_error(text ? text->c_str() : core::repr_value(id).c_str());
  return market::leg_of(*q);
}

}  // namespace

VELMORA_OPERATION(Requests, "get_quote", [](TraderApi& s, OpCall& c) {
  return reply_or_none(
      requests::front_query(c.request, [&](const RequestPtr& r) { return get_quote(s, r); }).quote);
});

VELMORA_OPERATION(Requests, "get_market_data", [](TraderApi& s, OpCall& c) {
  return reply_or_none(
      requests::front_query(c.request, [&](const RequestPtr& r) { return get_market_data(s, r); }));
});

VELMORA_OPERATION(Requests, "get_account_ctp", [](TraderApi& s, OpCall& c) {
  return reply_or_none(
      requests::front_query(c.request, [&](const RequestPtr& r) { return get_account_ctp(s, r); }));
});

VELMORA_OPERATION(Requests, "spread_price", [](TraderApi& s, OpCall& c) {
  return reply(market::spread_price(leg_quote(s, c.args[0]), leg_quote(s, c.args[1])));
});

}  // namespace velmora::korvane::trader
