// The instrument table and the option chains as the operations answer them, for a Python caller
// and for a request served from the user's channel alike. The selections are made in C++ over
// copies of the table's records taken under data_lock; the polars tables are made when the answer
// is taken.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "core/export.h"
#include "korvane/kernel/instrument_forms.h"
#include "korvane/rules/market/instrument_query.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::trader {

class TraderApi;

// Ids given as one text (none for the empty text when empty_text_is_none) or a list or tuple of
// texts; anything else, and text UTF-8 cannot carry, is refused naming the parameter name. GIL
// held.
VELMORA_API std::vector<std::string> ids_of(nanobind::handle v, bool empty_text_is_none,
                                            const char* name);

// The answers; call without the GIL.
// get_symbols_info: the instruments the filter selects, as a table in expiry order (dated) when
// every row has a date; the whole table when nothing is asked for.
VELMORA_API linkwell::NativePtr symbols_info_answer(TraderApi& s,
                                                    const market::InstrumentFilter& f);
// get_symbol_info: the record of one id (KeyError when the book has none), or the rows of the ids
// as a table, or as a list of dicts.
VELMORA_API linkwell::NativePtr symbol_record_answer(TraderApi& s, const std::string& id);
VELMORA_API linkwell::NativePtr symbol_rows_answer(TraderApi& s,
                                                   const std::vector<std::string>& ids,
                                                   bool dicts);
// get_symbol_option: the chains of the underlying, one table each, with a row index.
VELMORA_API linkwell::NativePtr symbol_option_answer(TraderApi& s, const std::string& underlying,
                                                     const std::string& OptionsType);
// get_option: the option price_level steps from the strike nearest the price in a chain table of
// get_symbol_option, as every session class picks it.
using kernel::option_pick;

}  // namespace velmora::korvane::trader
