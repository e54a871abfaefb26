// The live session's order port: an order is handed to the request engine, which queues it for
// the order sender; the sender sends it to the front, and the caller waits for the sender's
// answer to that very request, within the order answer time-out of the settings (an order the
// sender took up before then is not given up: it is answered with what came of it). A cancel
// goes the same way (submit).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/named_values.h"
#include "korvane/rules/entry/order_port.h"
#include "korvane/sessions/live/live_order_entry.h"

namespace velmora::korvane::trader {

struct SubmitTexts {
  std::string_view label;  // "报单" or "撤单"
  std::string_view check;  // what a failed send's line asks the user to check
};

// Sends i as reqfuncname; the keys the request engine adds are written into i. A failed send
// logs its line (not printed) and answers the sender's own line; no answer in time logs and
// answers the time-out message. memo_is_mark: the caller's memo is false (entry_request.h), and
// the client's own mark goes in its place. timeout: what is left of the caller's wait (none: the
// order answer time-out).
EntryResult submit(TraderApi& s, core::NamedValues& i, const std::string& reqfuncname,
                   const SubmitTexts& texts, bool memo_is_mark,
                   std::optional<double> timeout = std::nullopt);

// Runs an insert or a cancel (run: the whole entry of reqfuncname, the caller's request i) with
// its thread's waits for data_lock bounded by the order answer time-out. When one gives up, the
// request was not sent; its answer is the line that says so
// (" -报单:等待超时已撤回,未发送,参数:{...}", or 撤单), written once the lock is let go.
EntryResult bounded_entry(TraderApi& s, std::string_view reqfuncname, core::NamedValues& i,
                          const std::function<EntryResult()>& run);

// An insert's answer as the order port gives it (the order sender's answer, or the text the
// caller is answered with), and back.
entry::PortAnswer port_answer(const EntryResult& r);
EntryResult entry_result(const entry::PortAnswer& a);

// Places the order of i, the caller's request as the checks passed it, by submit
// ("ReqOrderInsert"). Made for one order entry.
class LiveOrderPort final : public entry::OrderPort {
 public:
  LiveOrderPort(TraderApi& s, core::NamedValues& i) : s_(s), i_(i) {}
  entry::PortAnswer place(const entry::OrderTicket& t, double price) override;

 private:
  TraderApi& s_;
  core::NamedValues& i_;
};

}  // namespace velmora::korvane::trader
