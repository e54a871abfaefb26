// Order entry of a live session: placing an order after the pre-trade checks, and cancelling a
// working order. Both take the caller's request as named values and change it in place (the
// keys they and the request engine add, the caller's quote removed); the dispatcher and the
// Python methods write those changes into the caller's own dict.
//
// Every refusal, failed send and time-out is logged (under data_lock) and answered as its
// message; nothing here throws to its caller. Each call waits only on the answer of its own
// request, so an answer that comes after its caller gave up is never taken by the next one.
#pragma once

#include <optional>
#include <string>

#include "core/export.h"
#include "core/named_values.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/requests/order_answer.h"

namespace velmora::korvane::trader {

class TraderApi;

// What an insert or a cancel answers: the order sender's answer when the request was sent
// ({order_id: local order record} or {order_id: "vmtrd撤单已报送"}), else the text of the
// logged message (or the sender's error line).
struct EntryResult {
  std::optional<requests::OrderAnswer> answer;
  std::string text;

  // The answer's Python form, or the text. GIL held.
  VELMORA_API nanobind::object to_python() const;
  // The same as a payload made when the user takes it.
  VELMORA_API requests::OpResult reply() const;
};

// insert_order(i): the live order entry (rules/entry/live_entry.h) over this session's books,
// its checks then the live order port; a refusal is logged. unfit: the values of i that were no
// named value (i holds their text form). Call without the GIL.
VELMORA_API EntryResult insert_order(TraderApi& s, core::NamedValues& i,
                                     const core::UnfitValues& unfit);

// cancel_order(i): refuses an unknown or finished order, completes the request with the order's
// exchange identity and sends the cancel. Call without the GIL.
VELMORA_API EntryResult cancel_order(TraderApi& s, core::NamedValues& i,
                                     const core::UnfitValues& unfit);

}  // namespace velmora::korvane::trader
