// The Python forms of what the answer handlers hand their session (rules/answers/outbox.h):
// their events, the results they give a waiting caller, and the instrument cache file they read.
// Both trading session classes give them to the user in these forms.
#pragma once

#include <any>
#include <string>
#include <vector>

#include "core/export.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/ledger/records.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::kernel {

// The event as the user receives it, {kind: payload, "return": True}, made when a Python reader
// takes it. No GIL needed.
VELMORA_API linkwell::NativePtr answer_event(trader::answers::Event e);

// A result of the answer handlers (a funds record, a quote snapshot, a group of rates) as a dict
// made when a Python reader takes it; null for anything else (the NoRates of an empty answer).
// No GIL needed.
VELMORA_API linkwell::NativePtr answer_result(const std::any& r);

// The instrument records of the cache file's text, read by polars; throws std::runtime_error
// with the reader's error text when it cannot be read. Takes the GIL.
VELMORA_API std::vector<trader::ledger::InstrumentRecord> read_instrument_cache(
    const std::string& text);

}  // namespace velmora::korvane::kernel
