// The price the option operations take: a number, or a polars expression (a column of prices),
// for which they answer an expression of the same kind, valued with one trade-cost lookup for the
// whole column (accounting/option_value.h). Shared by every session class that values options,
// as is get_option, the pick of an option from a chain.
#pragma once

#include <nanobind/nanobind.h>

namespace velmora::bindings {

namespace nb = nanobind;

// Whether v is a polars expression (an int or a float never is).
bool is_expression(nb::handle v);

// A number as a price; TypeError for anything else.
double price_of(nb::handle InputPrice);

// get_option: the option price_level strike steps from the strike nearest underlying_price in
// the chain group_option (kernel/instrument_forms.h). The two numbers are read by name: a number
// and an integer (one too large for any chain leaves the chain, as a smaller one does); TypeError
// naming the argument for any other value.
nb::object option_pick_of(nb::handle underlying_price, nb::handle price_level,
                          nb::handle group_option);

// InputPrice * VolumeMultiple: the premium of one contract.
nb::object royalty_expression(nb::handle InputPrice, int VolumeMultiple);

// The short margin of one contract, unevaluated: pl.max_horizontal([premium +
// pl.lit(FixedMargin), pl.lit(MiniMargin)]), the two figures as the trade-cost dict holds them.
nb::object margin_expression(nb::handle InputPrice, int VolumeMultiple, nb::handle trade_cost);

}  // namespace velmora::bindings
