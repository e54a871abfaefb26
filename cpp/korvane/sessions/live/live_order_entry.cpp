// insert_order: the frame of order entry. The checks run in a fixed order and the first refusal
// ends the operation with its logged message; an order that passes them all is handed to the
// request engine.
#include "korvane/sessions/live/live_order_entry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/repr.h"
#include "ctp/constants.h"
#include "korvane/rules/entry/order_limits.h"
#include "korvane/rules/entry/self_trade.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/entry_messages.h"
#include "korvane/sessions/live/order_leg_checks.h"
#include "korvane/sessions/live/order_submit.h"
#include "korvane/sessions/live/quote_queries.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

using entry::order_label;
using entry::OrderTicket;
using entry::Verdict;

// The keys an order request must hold; the caller's own, read before anything is asked of the
// front.
constexpr const char* kRequired[] = {"ExchangeID", "Direction",  "Offset",
                                     "Volume",     "LimitPrice", "avoid_self_trade",
                                     "HedgeFlag",  "advanced",   "OrderMemo"};

std::string text_of(const core::Value& v) {
  const std::string* s = std::get_if<std::string>(&v);
  return s ? *s : core::repr_value(v);
}

// The request as the checks read it.
struct ReadOrder {
  OrderTicket t;
  bool market = false;
  bool volume_is_integer = false;
  // Price and volume as the messages show them: the caller's own values, text unchanged.
  std::string volume_text, price_text;
};

bool is_unfit(const std::vector<std::string>& unfit, std::string_view key) {
  return std::find(unfit.begin(), unfit.end(), key) != unfit.end();
}

ReadOrder read_order(const core::NamedValues& i, const std::vector<std::string>& unfit) {
  ReadOrder r;
  auto at = [&](const char* key) -> const core::Value& { return *i.find(key); };
  r.t.InstrumentID = text_of(at("InstrumentID"));
  r.t.ExchangeID = text_of(at("ExchangeID"));
  r.t.Direction = text_of(at("Direction"));
  r.t.Offset = text_of(at("Offset"));
  const core::Value& volume = at("Volume");
  r.volume_text = text_of(volume);
  if (const auto* n = std::get_if<long long>(&volume)) {
    r.volume_is_integer = true;
    // Beyond the range of a lot count it is beyond every volume bound as well.
    r.t.Volume = static_cast<int>(*n > INT_MAX ? INT_MAX : *n < INT_MIN ? INT_MIN : *n);
  } else if (const auto* b = std::get_if<bool>(&volume)) {
    r.volume_is_integer = true;
    r.t.Volume = *b ? 1 : 0;
  }
  const core::Value& price = at("LimitPrice");
  r.market = core::is_none(price);
  r.price_text = text_of(price);
  // A price that is no number (text, say) is a limit order without a usable price.
  if (const auto* d = std::get_if<double>(&price)) r.t.LimitPrice = *d;
  if (const auto* n = std::get_if<long long>(&price)) r.t.LimitPrice = static_cast<double>(*n);
  if (const auto* b = std::get_if<bool>(&price)) r.t.LimitPrice = *b ? 1.0 : 0.0;
  // A hedge flag or memo of any other kind would reach the exchange as its text form.
  r.t.words_are_text = std::holds_alternative<std::string>(at("HedgeFlag")) &&
                       !is_unfit(unfit, "HedgeFlag") && memo_fits(i, unfit);
  return r;
}

// Steps up to the per-leg checks; a refusal, or none when the order goes on.
Verdict check_order(TraderApi& s, core::NamedValues& i, const std::vector<std::string>& unfit,
                    const ledger::InstrumentRecord& ins) {
  for (const char* key : kRequired)
    if (!i.contains(key)) return missing_key(order_label, key);
  const std::string& id = *i.text("InstrumentID");
  RequestPtr q = requests::request_from_values({{"InstrumentID", id}, {"wait_return", true}});
  const std::optional<ledger::QuoteRecord> quote = get_quote(s, q).quote;
  // Without a quote there are no limits to test a price against, nor a best price.
  if (!quote) return entry::no_quote(id);
  const ReadOrder o = read_order(i, unfit);
  if (auto r = entry::check_parameters(o.t, o.volume_is_integer, o.volume_text, ins, *quote,
                                       o.price_text))
    return r;
  if (o.market) {
    if (auto r = entry::check_market_order(o.t, ins)) return r;
  } else {
    if (auto r = entry::check_limit_order(o.t, ins, *quote)) return r;
    if (core::truthy(*i.find("avoid_self_trade"))) {
      const std::vector<ledger::OrderRecord> own =
          orders::get_symbol_order(s.ledger, entry::self_trade_filter(o.t));
      if (auto r = entry::check_self_trade(o.t, own, *quote)) return r;
    }
  }
  return check_legs(s, o.t, i, ins);
}

}  // namespace

bool memo_fits(const core::NamedValues& i, const std::vector<std::string>& unfit) {
  const core::Value* memo = i.find("OrderMemo");
  if (!memo || core::is_none(*memo)) return true;
  const std::string* text = std::get_if<std::string>(memo);
  // Refused rather than cut: a memo cut short would no longer find the order by its memo.
  return text && !is_unfit(unfit, "OrderMemo") && text->size() <= ctp::kOrderMemoWidth;
}

EntryResult insert_order(TraderApi& s, core::NamedValues& i,
                         const std::vector<std::string>& unfit) {
  try {
    const core::Value* idv = i.find("InstrumentID");
    if (!idv) return {std::nullopt, refuse(s, i, missing_key(order_label, "InstrumentID"))};
    std::optional<ledger::InstrumentRecord> ins;
    if (const std::string* id = std::get_if<std::string>(idv)) {
      std::lock_guard lk(s.ledger.data_lock);
      if (const ledger::InstrumentRecord* r = s.ledger.ProductPropertyDict.find(*id)) ins = *r;
    }
    if (!ins) return {std::nullopt, refuse(s, i, entry::unknown_instrument(text_of(*idv)))};
    i.set("wait_return", true);
    if (auto r = check_order(s, i, unfit, *ins)) return {std::nullopt, refuse(s, i, *r)};
    return submit(s, i, "ReqOrderInsert", {order_label, "请检查输入参数"});
  } catch (const std::exception& e) {
    // A lookup that failed on the way (a lost front, a record that does not read): the order is
    // refused with the reason rather than ending the caller's worker.
    return {std::nullopt, refuse(s, i, failed_with(order_label, e.what()))};
  }
}

VELMORA_OPERATION(Orders, "insert_order", [](TraderApi& s, requests::OpCall& c) {
  return insert_order(s, c.request, c.unfit).reply();
});

}  // namespace velmora::korvane::trader
