// Forming an exchange combination: the exchange paired contracts of two single-leg positions
// into combination contracts. The plain details it can have used are consumed oldest first; the
// consumed contracts move into the leg detail of the same open trade (trade type "4") and each
// consumed detail gets a combination detail under one combination id, which takes over the
// margin of those contracts.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/combinations/comb_action.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::combinations {

// Books the accepted combining action rtn. ComTradeID is the session's combination-id counter:
// a new exchange id raises it to the id's number, else the next number is taken. Refused (and
// nothing changed) for an instrument id that is not "<strategy> <leg>&<leg>", a strategy of
// unknown shape, or an exchange id that is not a number.
CombOutcome form_combination(ledger::DetailBook& details,
                             ledger::CombineDetailBook& combine_details, const CombAction& rtn,
                             long long& ComTradeID, const CombTerms& terms);

}  // namespace velmora::korvane::trader::combinations
