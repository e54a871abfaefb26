// Splitting an exchange combination: the exchange turned combination contracts back into
// single-leg positions. The combinations of that instrument and direction give them up oldest
// first (by the exchange's strategy priority, open day and trade number), each leg on its own;
// the contracts leave the leg details for the plain details of the same open trades, which get
// margin of their own. Records whose quantity reaches 0 stay in their books.
#pragma once

#include "korvane/rules/combinations/comb_action.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::combinations {

// Books the accepted splitting action rtn. Refused (nothing changed) when the combination
// details cannot be ordered (an instrument id that does not split, a leg without instrument
// record, a date or trade number that does not read).
CombOutcome split_combination(ledger::DetailBook& details,
                              ledger::CombineDetailBook& combine_details, const CombAction& rtn,
                              const CombTerms& terms, const ledger::InstrumentBook& instruments);

}  // namespace velmora::korvane::trader::combinations
