// The Python forms of instrument selections, for every session class that answers instrument
// queries: the rows of an instrument table as a polars table in its shape, with the expiry dates
// as dates where they were put in expiry order; option chains as tables with a row index; and the
// pick of one option from a chain table. The selections themselves are the rules'
// (rules/market); the answers are made into tables only when they are taken.
#pragma once

#include <nanobind/nanobind.h>

#include <vector>

#include "core/export.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/rules/market/option_chain.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::kernel {

using trader::ledger::InstrumentRecord;

// A record holding every optional group some row of the table holds: tables of selected rows
// show the whole table's columns.
VELMORA_API InstrumentRecord table_shape(const std::vector<InstrumentRecord>& table);

// Selected rows of an instrument table, in the table's shape; by_date: the rows are in expiry
// order and their ExpireDate shows as a date. No GIL needed.
VELMORA_API linkwell::NativePtr instrument_rows_answer(std::vector<InstrumentRecord> rows,
                                                       InstrumentRecord shape, bool by_date);
// The chains, one table each with a row index in front, in the table's shape. No GIL needed.
VELMORA_API linkwell::NativePtr option_chains_answer(trader::market::OptionChains chains,
                                                     InstrumentRecord shape);

// The option price_level steps from the strike nearest the price in a chain table of
// get_symbol_option: a fresh dict of its five keys whose cells are the table's own. A chain that
// is no polars DataFrame: TypeError naming group_option. GIL held.
VELMORA_API nanobind::object option_pick(nanobind::handle group_option, double underlying_price,
                                         long long price_level);

}  // namespace velmora::korvane::kernel
