// The order in which a position's trades happened: by trade date and time, then by the
// exchange's trade number, which settles trades of the same second. Also the reading of a trade
// number as the whole number it stands for, which the self-trade count needs as well.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/trader/accounting/lookups.h"

namespace velmora::korvane::trader::accounting {

// A whole number of any length, as exchanges' trade numbers may exceed 64 bits.
struct TradeNumber {
  bool negative = false;
  std::string digits;  // no leading zeros; "0" for zero (never negative)

  // The number written in text the way int() reads it: surrounding whitespace, a sign, digits
  // with single underscores between them. None when the text is not such a number.
  static std::optional<TradeNumber> parse(std::string_view text);

  std::strong_ordering operator<=>(const TradeNumber& other) const;
  bool operator==(const TradeNumber& other) const = default;
  // The two differ by exactly 1.
  bool adjacent(const TradeNumber& other) const;
};

// The trades in the order they happened: ascending by TradeDate and TradeTime (an empty time
// counts as 00:00:00), then by TradeID with its blanks removed, read as a whole number; equal
// keys keep their given order. The records are not touched. Throws std::invalid_argument, naming
// the value, when a date, time or trade number does not read.
std::vector<const TradeRecord*> in_trade_order(std::vector<const TradeRecord*> trades);

}  // namespace velmora::korvane::trader::accounting
