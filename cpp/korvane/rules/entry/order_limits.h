// The checks of an order against its instrument's static limits and the
// instrument's quote: the parameters, a limit order's volume, price band,
// tick and banding, a market order's instrument and volume bounds.
#pragma once

#include <string>
#include <string_view>

#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::entry {

// An order for an instrument without an instrument record.
Refusal unknown_instrument(const std::string& InstrumentID);

// An order without a quote for its instrument: nothing to test its price against.
Refusal no_quote(const std::string& InstrumentID);

// A price or volume an order cannot be placed with: no price, a volume under one contract.
Refusal bad_price_or_volume();

// The day's limits of the quote (price_checks.h: within_limit_band), refused as the exchange
// refuses a price beyond them, the limits shown.
Verdict check_limit_band(double price, const ctp::CThostFtdcDepthMarketDataField& quote);

// A direction an order can take: "Buy" or "Sell". Any other word (another case, a misspelling,
// a number's text) names no side, and is refused rather than read as either.
bool known_direction(std::string_view Direction);

// Whether the order names a side it can take and its instrument's own exchange: an order sent to
// another exchange than its instrument's is refused, never filled where the instrument is not
// listed.
bool names_side_and_exchange(const OrderTicket& t, const ledger::InstrumentRecord& ins);

// The refusal of an order's parameters: the price and volume as given (volume_text as the caller
// wrote it; price_text empty: the ticket's price), the instrument's bounds and tick, the quote's
// day limits, the direction, offset and the instrument's own exchange.
Refusal bad_parameters(const OrderTicket& t, std::string_view volume_text,
                       const ledger::InstrumentRecord& ins, const ledger::QuoteRecord& quote,
                       std::string_view price_text = {});

// Parameters: a usable price (NaN is not), an integer volume, a known direction and offset, the
// instrument's own exchange, a hedge flag and memo given as text. The volume's text is given as the
// caller wrote it, since a volume that is not an integer is refused showing its own form; so is the
// price's when it is no number (empty: the ticket's price is shown).
Verdict check_parameters(const OrderTicket& t, bool volume_is_integer, std::string_view volume_text,
                         const ledger::InstrumentRecord& ins, const ledger::QuoteRecord& quote,
                         std::string_view price_text = {});

// A limit order: volume bounds, a positive volume, the day's limits, the tick, the band.
Verdict check_limit_order(const OrderTicket& t, const ledger::InstrumentRecord& ins,
                          const ledger::QuoteRecord& quote);

// A market order: none on a combination, and the market volume bounds (both inclusive).
Verdict check_market_order(const OrderTicket& t, const ledger::InstrumentRecord& ins);

}  // namespace velmora::korvane::trader::entry
