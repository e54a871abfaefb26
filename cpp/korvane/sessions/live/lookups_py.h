// The record lookups and the close-matching sort as Python calls them: the
// arguments read at this edge, the rules run on C++ copies with the GIL let go
// (lock order: data_lock, then the GIL), and every result a fresh Python
// object. The session's operations and the test hooks share these.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "core/value.h"
#include "korvane/rules/ledger/ledger.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::trader::lookups_py {

namespace nb = nanobind;

// The answers of the lookups, for a Python caller and for a request served from the user's
// channel alike: a text argument is compared as it is; None or "" switches its filter off, and any
// other value matches no record. Made into fresh Python objects when taken. Without the GIL.
VELMORA_API linkwell::NativePtr symbol_order_answer(const ledger::Ledger& books,
                                                    const core::Value& InstrumentID,
                                                    const core::Value& OrderStatus,
                                                    const core::Value& CombOffsetFlag,
                                                    const core::Value& Direction,
                                                    const core::Value& OrderMemo);
// The order of an order_id of the book, else a list.
VELMORA_API linkwell::NativePtr id_order_answer(const ledger::Ledger& books,
                                                const core::Value& InstrumentID,
                                                const core::Value& order_id,
                                                const core::Value& OrderMemo);
VELMORA_API linkwell::NativePtr symbol_trade_answer(const ledger::Ledger& books,
                                                    const core::Value& InstrumentID);
VELMORA_API linkwell::NativePtr trade_of_order_answer(const ledger::Ledger& books,
                                                      const core::Value& order_id);

// The same as Python methods, reading Python arguments; every function expects the GIL.
VELMORA_API nb::object get_symbol_order(const ledger::Ledger& books, nb::handle InstrumentID,
                                        nb::handle OrderStatus, nb::handle CombOffsetFlag,
                                        nb::handle Direction, nb::handle OrderMemo);
// A dict for an order_id of the book, else a list.
VELMORA_API nb::object get_id_order(const ledger::Ledger& books, nb::handle InstrumentID,
                                    nb::handle order_id, nb::handle OrderMemo);
VELMORA_API nb::object get_symbol_trade(const ledger::Ledger& books, nb::handle InstrumentID);
// The order's dict, or an empty dict.
VELMORA_API nb::object get_order_of_trade(const ledger::Ledger& books, nb::handle trade_id);
VELMORA_API nb::object get_trade_of_order(const ledger::Ledger& books, nb::handle order_id);

// A new list of the very records of data_list (any iterable of mappings) in close-matching
// order: "trade" for trades, "pos" for position details, anything else for combination
// details, whose second legs are looked up in the instrument book. The records are not
// changed. Raises KeyError for a missing field or a leg without an instrument record,
// TypeError for a field that is not text, ValueError for one that does not read.
VELMORA_API nb::object sort_by_datetime_and_tradeid(const ledger::Ledger& books,
                                                    nb::handle data_list, nb::handle trade_or_pos);

}  // namespace velmora::korvane::trader::lookups_py
