// Which way the second leg of an exchange combination trades: most strategies
// (calendar spreads, vertical spreads...) sell one leg to buy the other, while a
// straddle or a strangle buys or sells both legs together.
#pragma once

#include <optional>
#include <string_view>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::market {

// The strategy code of a combination id "<strategy> <leg one>&<leg two>"; empty without a blank.
std::string_view comb_strategy(std::string_view InstrumentID);

// Whether leg two trades opposite to the combination's direction: "SP", "SPC", "BLS", "BES",
// "OPL" and CZCE's "SPD" and "IPS" do; "STD" and "STG" keep the direction; "BFO" and "PRT" by
// whether leg one is a call (opposite) or a put (kept). None for a strategy of unknown shape, or
// "BFO"/"PRT" without an option record of leg one: the caller decides (booking refuses, order
// checks take opposite).
std::optional<bool> leg_two_opposite(std::string_view strategy,
                                     const ledger::InstrumentRecord* leg_one);

}  // namespace velmora::korvane::trader::market
