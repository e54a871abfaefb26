// An unsubscription from a user's request channel, as every trading session passes it on to the
// market-data side: only the listed ids that are quoted and not held go on (a held instrument
// keeps its quotes, its position is marked to them), and the session then forgets their quotes.
#pragma once

#include <nanobind/nanobind.h>

#include <functional>
#include <string>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::kernel {

// The ids of a Subscribe or UnSubscribe value: a list or tuple of texts, or one text. TypeError
// for anything else. GIL held.
std::vector<std::string> subscription_ids(nanobind::handle value);

// Puts {"UnSubscribe": [the chosen ids]} on chan (nothing when none is chosen or chan is None),
// then, under data_lock, calls forget(id) for each chosen id and adds it to UnsubQuote once.
// The ids keep their order and repeats. GIL held; let go while data_lock is taken.
void pass_unsubscription(trader::ledger::Ledger& books, nanobind::handle chan,
                         const std::vector<std::string>& ids,
                         const std::function<void(const std::string&)>& forget);

}  // namespace velmora::korvane::kernel
