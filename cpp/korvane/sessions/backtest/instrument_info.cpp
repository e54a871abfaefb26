/*
 * Answers three instrument queries from the backtest's ledger and registers each under an
 * operation name. Each query copies what it needs while it holds data_lock, then moves the copies
 * into the answer after the lock is gone, so building the answer does not hold up order entry. The
 * operations read their text arguments by position.
 */
#include "korvane/sessions/backtest/instrument_info.h"

#include <nanobind/nanobind.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "korvane/sessions/backtest/backtest_operations.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/instrument_forms.h"
#include "korvane/kernel/op_args.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/market/instrument_query.h"
#include "korvane/rules/market/option_chain.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;
using ledger::InstrumentRecord;

linkwell::NativePtr symbol_info_answer(TraderBackTestApi& s, const std::string& InstrumentID) {
  std::optional<InstrumentRecord> rec;
  {
    std::lock_guard lk(s.ledger.data_lock);
    // The pointer leads into the ledger, so the record is copied before the lock is let go. An
    // absent id leaves rec empty, and the KeyError is thrown outside the lock.
    if (const InstrumentRecord* p = s.ledger.ProductPropertyDict.find(InstrumentID)) rec = *p;
  }
  if (!rec) throw nb::key_error(InstrumentID.c_str());
  return kernel::record_message(std::move(*rec));
}

linkwell::NativePtr symbols_info_answer(TraderBackTestApi& s, const BacktestInstrumentFilter& f) {
  std::vector<InstrumentRecord> rows;
  InstrumentRecord shape;
  bool whole = false;
  {
    std::lock_guard lk(s.ledger.data_lock);
    const std::vector<InstrumentRecord>& table = s.ledger.ProductPropertyData;
    // Taken from the full table, not from the selection, so it is there even when no row is
    // chosen.
    shape = kernel::table_shape(table);
    std::optional<std::vector<const InstrumentRecord*>> chosen =
        select_backtest_instruments(table, f);
    // No value means no filter was given and the whole table is copied. A value holding an empty
    // list is different: the filter matched nothing, and rows stays empty.
    whole = !chosen;
    if (whole) {
      rows = table;
    } else {
      // These pointers lead into the table, so they are followed only while the lock is held.
      for (const InstrumentRecord* p : *chosen) rows.push_back(*p);
    }
  }
  // Nothing asked for: the instrument table as it stands.
  const bool by_date = !whole && trader::market::order_by_expiry(rows);
  return kernel::instrument_rows_answer(std::move(rows), std::move(shape), by_date);
}

linkwell::NativePtr symbol_option_answer(TraderBackTestApi& s, const std::string& UnderlyingInstrID,
                                         const std::string& OptionsType) {
  InstrumentRecord shape;
  trader::market::OptionChains chains;
  {
    std::lock_guard lk(s.ledger.data_lock);
    const std::vector<InstrumentRecord>& table = s.ledger.ProductPropertyData;
    shape = kernel::table_shape(table);
    chains = trader::market::option_chains(table, UnderlyingInstrID, OptionsType);
  }
  return kernel::option_chains_answer(std::move(chains), std::move(shape));
}

namespace {

// A text argument of a request: None reads as the empty text.
std::string text_of(const core::Value& v, const char* key) {
  return kernel::value_or_empty<std::string>(v, key);
}

VELMORA_BACKTEST_OPERATION("get_symbol_info", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return symbol_info_answer(s, text_of(c.args.at(0), "InstrumentID"));
});

VELMORA_BACKTEST_OPERATION("get_symbols_info", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  // The braces fill the filter by position, so this order must match the field order of
  // BacktestInstrumentFilter.
  return symbols_info_answer(
      s, {text_of(c.args.at(0), "ProductID"), text_of(c.args.at(1), "ExchangeID"),
          text_of(c.args.at(2), "ProductClass"), text_of(c.args.at(3), "OptionsType")});
});

VELMORA_BACKTEST_OPERATION("get_symbol_option", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return symbol_option_answer(s, text_of(c.args.at(0), "UnderlyingInstrID"),
                              text_of(c.args.at(1), "OptionsType"));
});

}  // namespace

}  // namespace velmora::korvane::backtest
