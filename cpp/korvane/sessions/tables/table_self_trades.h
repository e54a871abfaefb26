// Trades of the account with itself among one instrument's rows of the trade table. Off CZCE
// both sides of such a trade carry one TradeID; on CZCE the two sides get consecutive numbers,
// so a trade whose number follows the previous one (in number order) by exactly 1 and whose
// direction differs from it is one. The CZCE rule is used only for an instrument that has no
// trade outside CZCE.
#pragma once

#include <nanobind/nanobind.h>

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

// Off CZCE: a TradeID held k times (k >= 2) adds k - 1, the TradeID compared as the text it is.
// On CZCE: the number is the TradeID without its blanks; one that does not read as a whole
// number pairs with nothing, and equal numbers keep their table order. trades: the trade table,
// with rows; con: the instrument's rows. GIL held.
int self_trade_count(nb::handle trades, nb::handle con);

}  // namespace velmora::korvane::trader::tables
