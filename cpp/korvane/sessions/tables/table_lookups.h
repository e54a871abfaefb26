// The record lookups over the order and trade tables, beside the lookups over the books of
// orders/: the orders of an instrument by status group and offset, the trades of an instrument,
// and the trades of one order once they are all in the table. Each reads one state of the
// tables (and of the order book) taken in one holding of data_lock, and answers a new list of
// new dicts made from the selected rows, in table order, keyed by every column of the table; an
// empty list whenever there is nothing to answer, a table without rows (also one not yet built,
// which has no columns) included. GIL held; it is let go while data_lock is taken.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

// The orders of InstrumentID (every instrument when it tests false: empty text or None), of the
// status group OrderStatus ("Alive": "1", "3", "a"; "Finished": "0", "4", "5") and the offset
// CombOffsetFlag ("Open": the flag "0"; "Close": any other flag). A word that is neither of its
// two adds no condition; the words and the id are compared exactly. An id that tests true but is
// no text is refused (TypeError naming InstrumentID) before polars sees it, once the table has
// rows to compare it with.
VELMORA_API nb::list get_symbol_order2(const ledger::Ledger& books, nb::handle InstrumentID,
                                       nb::handle OrderStatus, nb::handle CombOffsetFlag);

// The trades of InstrumentID, every trade when it tests false; refused as above when it is no
// text.
VELMORA_API nb::list get_symbol_trade2(const ledger::Ledger& books, nb::handle InstrumentID);

// The trades of the order booked under order_id whose ExchangeID and OrderSysID they carry, once
// their volumes add up to what the order book counts as traded: the order's VolumeTraded, twice
// that for an order on a spread, whose fills are booked on both legs. Empty while the order
// table has no rows, for an id the order book does not hold (any value that is no text
// included), and while the trade table lacks a fill or holds one too many.
VELMORA_API nb::list get_trade_of_order2(const ledger::Ledger& books, nb::handle order_id);

}  // namespace velmora::korvane::trader::tables
