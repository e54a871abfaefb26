// A backtest ledger seeded as a backtest session seeds its own: the instrument records under
// their keys, the starting funds, and a flat position record for every instrument.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/record_py.h"
#include "korvane/rules/backtest/backtest_rates.h"
#include "korvane/rules/backtest/seed.h"

namespace velmora::coretest {

inline void seed_backtest(korvane::trader::ledger::Ledger& books,
                          korvane::backtest::BacktestRates& rates, nanobind::dict instruments,
                          double balance) {
  namespace ledger = korvane::trader::ledger;
  namespace bt = korvane::backtest;
  std::vector<ledger::InstrumentRecord> records;
  for (auto [k, v] : instruments) {
    auto ins = core::from_dict<ledger::InstrumentRecord>(v);
    ins.InstrumentID = nanobind::cast<std::string>(k);
    records.push_back(std::move(ins));
  }
  std::lock_guard lk(books.data_lock);
  bt::seed_instruments(books, records);
  bt::seed_funds(books, balance);
  bt::seed_positions(books, rates);
}

}  // namespace velmora::coretest
