// Whether a price is usable: an exact tick test on decimal text, a limit
// price against the day's limits and the exchange's band, and a quote's best
// prices as market prices. Shared by the live order entry and the backtest.
#pragma once

#include <optional>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::entry {

// Whether dividend is a whole multiple of divisor, computed on the shortest
// decimal text of each value (so 0.3 is a multiple of 0.1, and 0.1 + 0.2 is
// not), with the remainder of truncating division. A NaN on either side gives
// false; an infinite divisor leaves the dividend as remainder. Throws
// std::domain_error for a zero divisor, an infinite dividend, or a quotient
// whose integer part needs more than 28 digits.
bool is_multiple_of_decimal(double dividend, double divisor);

// A number that is a whole multiple of a positive, finite tick.
bool on_tick(double PriceTick, double price);

// A limit price: a number, a tick multiple, within the day's limits (both
// inclusive) and within the band unless the two band prices are equal. A
// tick that is not a positive number makes every price unusable.
bool check_price(const ledger::QuoteRecord& quote, double PriceTick, double price);

// The quote's best bid and ask as market prices: the market stands at a
// limit, or bid and ask are two-sided inside the limits.
bool check_price(const ledger::QuoteRecord& quote);

// Whether a limit price of the quote is one a price could meet: CTP sends its largest double for
// a price it does not have, and a non-finite value is none either.
bool usable_limit(double limit);

// The day's limits: with distinct limits a price between them; with equal
// limits exactly that price. A limit that is not usable bounds nothing.
bool within_limit_band(double price, double UpperLimitPrice, double LowerLimitPrice);

// The exchange's band: equal band prices mean no band; otherwise the price lies within both the
// band and the limits, and a band whose lower price exceeds its upper takes no price.
bool within_banding(double price, const ledger::QuoteRecord& quote);

}  // namespace velmora::korvane::trader::entry
