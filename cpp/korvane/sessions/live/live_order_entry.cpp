// insert_order: the live order entry over the session's books, its checks in their fixed order
// and, for an order that passes them all, the live order port.
#include "korvane/sessions/live/live_order_entry.h"

#include <exception>
#include <variant>

#include "korvane/rules/entry/entry_request.h"
#include "korvane/rules/entry/live_entry.h"
#include "korvane/sessions/live/entry_messages.h"
#include "korvane/sessions/live/live_order_port.h"
#include "korvane/sessions/live/own_thread.h"
#include "korvane/sessions/live/session_entry_books.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

EntryResult place(TraderApi& s, core::NamedValues& i, const core::UnfitValues& unfit) {
  try {
    // Before its checks: they may wait for a quote snapshot or rates this thread would hold up.
    if (auto r = order_blocked_here(s, entry::order_label, true))
      return {std::nullopt, refuse(s, i, *r)};
    SessionEntryBooks books(s);
    LiveOrderPort port(s, i);
    const entry::EntryOutcome out = entry::place_live_order(i, unfit, books, port);
    if (const auto* refused = std::get_if<entry::Refusal>(&out))
      return {std::nullopt, refuse(s, i, *refused)};
    return entry_result(std::get<entry::PortAnswer>(out));
  } catch (const std::exception& e) {
    // A lookup that failed on the way (a lost front, a record that does not read): the order is
    // refused with the reason rather than ending the caller's worker.
    return {std::nullopt, refuse(s, i, entry::failed_with(entry::order_label, e.what()))};
  }
}

}  // namespace

EntryResult insert_order(TraderApi& s, core::NamedValues& i, const core::UnfitValues& unfit) {
  return bounded_entry(s, "ReqOrderInsert", i, [&] { return place(s, i, unfit); });
}

VELMORA_OPERATION(Orders, "insert_order", [](TraderApi& s, requests::OpCall& c) {
  return insert_order(s, c.request, c.unfit).reply();
});

}  // namespace velmora::korvane::trader
