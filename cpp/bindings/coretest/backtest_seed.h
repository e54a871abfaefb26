// A backtest ledger seeded as a backtest session seeds its own: the instrument records under
// their keys, the starting funds, and a flat position record for every instrument.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <string>

#include "core/record_py.h"
#include "korvane/backtest/rules/backtest_funds.h"
#include "korvane/backtest/rules/backtest_position.h"
#include "korvane/backtest/rules/backtest_rates.h"

namespace velmora::coretest {

inline void seed_backtest(korvane::trader::ledger::Ledger& books,
                          korvane::backtest::BacktestRates& rates, nanobind::dict instruments,
                          double balance) {
  namespace ledger = korvane::trader::ledger;
  namespace bt = korvane::backtest;
  std::lock_guard lk(books.data_lock);
  for (auto [k, v] : instruments) {
    auto ins = core::from_dict<ledger::InstrumentRecord>(v);
    ins.InstrumentID = nanobind::cast<std::string>(k);
    books.ProductPropertyDict.set(ins.InstrumentID, ins);
  }
  books.AccountDict = bt::starting_funds(balance);
  for (const auto& [id, ins] : books.ProductPropertyDict) bt::position_of(books, rates, id);
}

}  // namespace velmora::coretest
