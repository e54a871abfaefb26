// A spread leg's quote as both trading classes read it from a mapping the user hands in.
#pragma once

#include <nanobind/nanobind.h>

#include "korvane/rules/market/spread.h"

namespace velmora::bindings {

// What a NaN volume of a leg reads as.
enum class NanVolume {
  Refused,       // ValueError, as for any volume that is not a whole number
  NeverSmaller,  // no bound: the other leg's volume stands against it
};

// The 23 keys a spread reads of a leg (trader_quotes.cpp); KeyError for a key the mapping lacks.
// A leg given as anything but a mapping (its id, a list) is refused naming the parameter name.
velmora::korvane::trader::market::LegQuote leg_from(nanobind::handle m, const char* name,
                                                    NanVolume nan_volume = NanVolume::Refused);

}  // namespace velmora::bindings
