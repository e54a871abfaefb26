// An order-entry request (an insert or a cancel) as the caller's dict gives it, read into what
// the checks test: the keys it must hold, the order's words, volume and price, whether its memo
// can travel with it. The caller's values stay as they are: a message shows them as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/named_values.h"
#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"

namespace velmora::korvane::trader::entry {

// The keys an order request must hold besides InstrumentID, read before anything is asked of
// the front; a refusal naming the first one missing.
Verdict missing_order_key(const core::NamedValues& i);

// An order request as the checks read it. unfit: the keys of i whose values were no named value
// (i holds their text form).
struct OrderRequest {
  OrderTicket t;
  bool market = false;
  bool volume_is_integer = false;
  // Price and volume as the messages show them: the caller's own values, text unchanged.
  std::string volume_text, price_text;
};
OrderRequest read_order(const core::NamedValues& i, const std::vector<std::string>& unfit);

// Whether the memo of an order or a cancel can travel with it: text that fits the CTP field, or
// none (the client's own mark goes then).
bool memo_fits(const core::NamedValues& i, const std::vector<std::string>& unfit);

// A value as a message names it: text as it is, anything else in its printed form.
std::string text_of(const core::Value& v);

// A request that lacks a key the operation reads, or whose operation failed on the way with an
// error (what): refused with the request shown, so no worker ends on it. label: "报单" or "撤单".
Refusal missing_key(std::string_view label, std::string_view key);
Refusal failed_with(std::string_view label, std::string_view what);

}  // namespace velmora::korvane::trader::entry
