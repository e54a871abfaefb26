// The polars terms the table forms of the money and lookup operations build their row
// conditions and amounts from, beside the calls of polars_calls.h. Every function expects the
// GIL.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "korvane/rules/accounting/charge.h"

namespace velmora::korvane::trader::tables::pl {

namespace nb = nanobind;

// col(name).is_in([codes...]): the column holds one of the texts.
nb::object is_in(const char* name, std::initializer_list<const char*> codes);
// col(name) == text, and col(name) != text.
nb::object equals(const char* name, nb::handle text);
nb::object equals(const char* name, const char* text);
nb::object differs(const char* name, const char* text);
// when(condition).then(then), without otherwise: the other rows get no value (null).
nb::object when_then(nb::handle condition, nb::handle then);
// The price column with a NaN read as a missing value: an order without a price of its own
// (a market order) holds NaN, and a missing price makes a row's amount missing.
nb::object price(const char* name);

// volume × (price × VolumeMultiple × by-money rate + by-volume rate), formed in that order, the
// two columns named and the multiplier and rates plain numbers: the money formula of
// accounting/charge.h over whole columns.
nb::object charge(nb::handle volume, nb::handle price, double VolumeMultiple,
                  accounting::RatePair rates);

// The number of rows of a frame.
long long height(nb::handle frame);
// The frame's rows as new dicts, in row order, keyed by every column.
nb::list to_dicts(nb::handle frame);
// The distinct texts of a column, in the order of their first row; an empty cell is none.
std::vector<std::string> distinct(nb::handle frame, const char* name);
// frame.select(amount.sum().alias("total_sum")).item(): the sum of an amount over the frame's
// rows, rows without a value skipped, 0 over none.
double total_sum(nb::handle frame, nb::handle amount);

}  // namespace velmora::korvane::trader::tables::pl
