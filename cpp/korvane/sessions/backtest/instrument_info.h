// The backtest's instrument queries, for its Python methods and its request channel alike: one
// instrument record, the instruments a filter selects from the instrument table (built from the
// records at the start), and the option chains of one underlying. The selections are made in C++
// over copies taken under data_lock; the tables are made when an answer is taken. GIL not held.
#pragma once

#include <string>

#include "korvane/rules/backtest/instrument_selection.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

// The record of InstrumentID; KeyError for an id the book does not hold.
linkwell::NativePtr symbol_info_answer(TraderBackTestApi& s, const std::string& InstrumentID);
// The selected rows as a table, in expiry order with ExpireDate as dates when every row has a
// date; the whole table when nothing is asked for.
linkwell::NativePtr symbols_info_answer(TraderBackTestApi& s, const BacktestInstrumentFilter& f);
// The listed options on the underlying, one table per expiry date in expiry order, each in strike
// order with a row index in front: calls for "CALL", puts for "PUT", both for any other kind.
linkwell::NativePtr symbol_option_answer(TraderBackTestApi& s, const std::string& UnderlyingInstrID,
                                         const std::string& OptionsType);

}  // namespace velmora::korvane::backtest
