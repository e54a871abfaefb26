// An order-entry request (an insert or a cancel) as the caller's dict gives it, read into what
// the checks test: the keys it must hold, the order's words, volume and price, whether its memo
// can travel with it. The caller's values stay as they are: a message shows them as written.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/named_values.h"
#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"

namespace velmora::korvane::trader::entry {

// A key of an order-entry request that the entry reads; required: a request without it is
// refused.
struct ReadKey {
  std::string_view name;
  bool required;
};

// What an insert reads: the checks, and the CTP order the live session fills from the request
// (order_insert: its words, volume, price block, hedge flag and memo). The caller's other keys
// (ReqID, notes of its own) travel with the order unread.
inline constexpr ReadKey insert_keys[] = {
    {"InstrumentID", true}, {"ExchangeID", true}, {"Direction", true}, {"Offset", true},
    {"Volume", true}, {"LimitPrice", true}, {"avoid_self_trade", true}, {"HedgeFlag", true},
    {"advanced", true}, {"OrderMemo", true}, {"MinVolume", false}, {"ctp_error", false}};
// What a cancel reads: the order and the memo; its instrument and exchange come from the book.
inline constexpr ReadKey cancel_keys[] = {{"order_id", true}, {"OrderMemo", true}};

// The first required key that i lacks, read before anything is asked of the front: a refusal
// naming it. label: "报单" or "撤单".
Verdict missing_read_key(std::string_view label, std::span<const ReadKey> keys,
                         const core::NamedValues& i);

// An order request as the checks read it. unfit: the values of i that were no named value (i
// holds their text form).
struct OrderRequest {
  OrderTicket t;
  bool market = false;
  bool volume_is_integer = false;
  // Price and volume as the messages show them: the caller's own values, text unchanged.
  std::string volume_text, price_text;
};
OrderRequest read_order(const core::NamedValues& i, const core::UnfitValues& unfit);

// What the memo of an order or a cancel sends.
enum class Memo {
  Own,      // the caller's text, which fits the CTP field
  Mark,     // the client's own mark, for a false value (none, "", 0, False, an empty list...)
  Refused,  // anything else: text beyond the field, a true number, an object
};
Memo read_memo(const core::NamedValues& i, const core::UnfitValues& unfit);

// A request holding text UTF-8 cannot hold (a lone surrogate) under a key the entry reads: no
// field of a CTP request can carry it, so it is refused with the parameter message. Such text
// under any other key goes with the request as its escaped form. label: "报单" or "撤单".
Verdict refuse_bad_text(std::string_view label, std::span<const ReadKey> keys,
                        const core::UnfitValues& unfit);
// The parameter message: " -<label>失败,输入参数不合法", the request shown after ",参数:".
Refusal bad_parameter(std::string_view label);

// A value as a message names it: text as it is, anything else in its printed form.
std::string text_of(const core::Value& v);

// A request that lacks a key the operation reads, or whose operation failed on the way with an
// error (what): refused with the request shown, so no worker ends on it. label: "报单" or "撤单".
Refusal missing_key(std::string_view label, std::string_view key);
Refusal failed_with(std::string_view label, std::string_view what);

}  // namespace velmora::korvane::trader::entry
