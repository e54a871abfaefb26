// The broker's margins of a cached position, from the broker's own position
// records of its instrument.
#pragma once

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::accounting {

// Rewrites the four margin keys of pos from the broker positions of its
// instrument: the used margin of the long ("2") and of the short ("3")
// records, their sum, and the exchange margin of all of them.
void copy_broker_margins(ledger::PositionRecord& pos, const ledger::BrokerPositionBook& broker,
                         const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::accounting
