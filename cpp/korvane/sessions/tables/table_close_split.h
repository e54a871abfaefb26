// The close commission of one position side of one instrument from a table of its trades (the
// session's `_calculate_trade_commission2`): the table form of the close-today split of
// accounting/close_today_split.h, with the same rule. The side's opens and closes are replayed
// in the order they happened (trade date and time, an empty time counting as 00:00:00, then the
// trade number, equal keys in table order); every open of the side counts as opened today, and
// every earlier close of the side counts against those opens in full, also one made before any
// open. A close is priced at the close-today rates for as many lots as the opens so far exceed
// the earlier closes, the rest, and a whole close once the earlier closes have reached the
// opens, at the close rates. The flag of a close plays no part.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

#include "core/export.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

// trade_s_e: the instrument's trades (TradeID, TradeDate, TradeTime, Volume, Price, OffsetFlag,
// and what the conditions read); con_open_close: the side's rows (its opens and closes);
// con_close: its closing rows (a row where it is missing counts as no close); the opens are the
// rows whose OffsetFlag is "0". Answers the integer 0 when the side has no row, or none carrying
// a non-empty TradeID; else, with a TradeID, the commission of the side's first close (in replay
// order) that carries it, and None when only an open of the side does, so that both sides of a
// trade of the account with itself price it once; else the float total of the side's closes.
// Not rounded. A TradeID that does not read as a whole number once its blanks are gone, or a
// date or time that does not read, fails in polars, and that error reaches the caller. GIL
// held; nothing of the session is read.
VELMORA_API nb::object calculate_trade_commission2(nb::handle trade_s_e, nb::handle con_open_close,
                                                   nb::handle con_close, const std::string& TradeID,
                                                   double VolumeMultiple,
                                                   const ledger::CommissionRates& m);

}  // namespace velmora::korvane::trader::tables
