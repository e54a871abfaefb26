// A spread leg's quote as both trading classes read it from a mapping the user hands in.
#pragma once

#include <nanobind/nanobind.h>

#include "korvane/rules/market/spread.h"

namespace velmora::bindings {

// The 23 keys a spread reads of a leg (trader_quotes.cpp); KeyError for a key the mapping lacks.
velmora::korvane::trader::market::LegQuote leg_from(nanobind::handle m);

}  // namespace velmora::bindings
