// The messages of order entry: the time stamp, the reason and the request written out as the
// caller's dict shows it, logged under data_lock and returned as the operation's answer.
#pragma once

#include <string>

#include "core/named_values.h"
#include "korvane/rules/entry/refusal.h"

namespace velmora::korvane::trader {

class TraderApi;

// The request as Python writes the caller's dict, keys in the order they were added.
std::string request_text(const core::NamedValues& i);

// Logs a refusal and answers its message. A message that shows the request first takes the
// caller's quote (`_signal_quote`) out of it: the quote is no part of what was asked.
std::string refuse(TraderApi& s, core::NamedValues& i, const entry::Refusal& r);

// Logs text (printed too unless print is false) and answers it.
std::string logged(TraderApi& s, std::string text, bool print = true);

}  // namespace velmora::korvane::trader
