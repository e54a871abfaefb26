// Handing an insert or a cancel to the request engine and waiting for the order sender's answer
// to that very request, within the order answer time-out of the settings.
#pragma once

#include <string>
#include <string_view>

#include "core/named_values.h"
#include "korvane/sessions/live/live_order_entry.h"

namespace velmora::korvane::trader {

struct SubmitTexts {
  std::string_view label;  // "报单" or "撤单"
  std::string_view check;  // what a failed send's line asks the user to check
};

// Sends i as reqfuncname; the keys the request engine adds are written into i. A failed send
// logs its line (not printed) and answers the sender's own line; no answer in time logs and
// answers the time-out message.
EntryResult submit(TraderApi& s, core::NamedValues& i, const std::string& reqfuncname,
                   const SubmitTexts& texts);

}  // namespace velmora::korvane::trader
