// What the pre-trade checks read of an order request, already converted
// from the caller's form.
#pragma once

#include <optional>
#include <string>

namespace velmora::korvane::trader::entry {

struct OrderTicket {
  std::string InstrumentID;
  std::string ExchangeID;
  std::string Direction;  // "Buy" or "Sell"
  std::string Offset;     // "Open", "Close" or "CloseToday"
  int Volume = 0;
  std::optional<double> LimitPrice;  // none: a market order
  // HedgeFlag and OrderMemo are text (a false memo too: the client's own mark goes instead); a
  // value of another kind would reach the exchange as its printed form.
  bool words_are_text = true;
  // The memo is false (none, "", 0, an empty list...): the client's own mark goes in its place.
  bool memo_is_mark = false;

  bool is_buy() const { return Direction == "Buy"; }
  bool is_market() const { return !LimitPrice.has_value(); }
};

}  // namespace velmora::korvane::trader::entry
