// The books' insertion-ordered map lives with the ledger; the session's own
// maps of named scalars use the same one.
#pragma once

#include "korvane/rules/ledger/ordered_map.h"

namespace velmora::korvane::trader {

using ledger::OrderedMap;

}  // namespace velmora::korvane::trader
