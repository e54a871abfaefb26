// Names of worker threads: the prefix and a number counted per prefix ("TD_whilereq-1"), so two
// sessions' senders can be told apart in a failure report.
#pragma once

#include <string>
#include <string_view>

namespace velmora::linkwell {

std::string next_thread_name(std::string_view prefix);

// Gives the calling thread its name as the system shows it (cut to the 15 characters allowed).
void name_this_thread(const std::string& name);

}  // namespace velmora::linkwell
