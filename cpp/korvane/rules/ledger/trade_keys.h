// What a trade's own fields say about when it happened and which came first:
// the moment of its TradeDate and TradeTime, and the exchange's trade number,
// which settles trades of the same second. The close matching, the commission
// replay, the self-trade count and the trade file all read trades this way.
#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

// A whole number of any length, as exchanges' trade numbers may exceed 64 bits.
struct TradeNumber {
  bool negative = false;
  std::string digits;  // no leading zeros; "0" for zero (never negative)

  // The number written in text the way int() reads it: surrounding whitespace, a sign, digits
  // with single underscores between them. None when the text is not such a number.
  static std::optional<TradeNumber> parse(std::string_view text);

  // The number in an id once every blank is removed, leading, inner and trailing. Throws
  // std::invalid_argument, naming the text, when the rest is not a whole number.
  static TradeNumber of_id(const std::string& id);

  std::strong_ordering operator<=>(const TradeNumber& other) const;
  bool operator==(const TradeNumber& other) const = default;
  // The two differ by exactly 1.
  bool adjacent(const TradeNumber& other) const;
};

// A moment to the second: year, month, day, hour, minute, second.
using TradeStamp = std::array<int, 6>;

// TradeDate and TradeTime read with "%Y%m%d %H:%M:%S"; an empty time counts as 00:00:00.
// Throws std::invalid_argument, naming the text, when they do not read.
TradeStamp trade_stamp(const TradeRecord& t);
// The same, none when they do not read.
std::optional<TradeStamp> read_trade_stamp(const TradeRecord& t);

}  // namespace velmora::korvane::trader::ledger
