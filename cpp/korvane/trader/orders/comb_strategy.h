// Which way the second leg of an exchange combination trades: most strategies
// (calendar spreads, vertical spreads...) sell one leg to buy the other, while a
// straddle or a strangle buys or sells both legs together.
#pragma once

#include <string_view>

#include "korvane/trader/ledger/records.h"

namespace velmora::korvane::trader::orders {

// The strategy code of a combination id "<strategy> <leg one>&<leg two>"; empty without a blank.
std::string_view comb_strategy(std::string_view InstrumentID);

// True when leg two trades opposite to the combination's direction. "STD" and "STG" keep the
// direction; "BFO" and "PRT" keep it when leg one is a put; every other strategy (and an
// unknown one, or a put/call test without leg one's record) takes the opposite.
bool leg_two_opposite(std::string_view strategy, const ledger::InstrumentRecord* leg_one);

}  // namespace velmora::korvane::trader::orders
