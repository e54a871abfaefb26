// What the position form by sums reads of the books, and its sums. The rows are copies taken in
// one holding of data_lock, together with the leg details that price a spread's combination
// details and the quotes that mark them, so that no fill or reload coming between the sums and
// the reads they depend on can tear the figures apart. Each figure is a total started at 0 and
// added to in book order.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::tables {

using ledger::CombineDetailRecord;
using ledger::PositionDetailRecord;

struct SumRows {
  bool details_held = false;  // the detail book holds anything at all
  std::optional<std::string> TradingDay;
  // The id's own position details in book order, whatever their trade type or volume.
  std::vector<PositionDetailRecord> details;
  std::optional<ledger::QuoteRecord> quote;
  // A spread without details of its own: its combination details whose leg detail (the one of
  // trade type "4") the detail book holds, each with that detail, in book order; whether the
  // instrument book lists the spread; and its quote when both legs are quoted.
  std::vector<std::pair<CombineDetailRecord, PositionDetailRecord>> legs;
  bool listed = false;
  std::optional<market::SpreadQuote> spread_quote;
};

// The rows of InstrumentID. Takes data_lock.
SumRows sum_rows(const ledger::Ledger& books, const std::string& InstrumentID);

// One side's totals: its lots (a spread's: of leg one), those opened on the trading day, its
// margin, and its opening and position costs (a spread's: leg one's less leg two's). The margin
// is summed only for a side that holds lots, the costs only where `priced` says so.
struct SideSums {
  int pos = 0;
  int today = 0;
  double margin = 0.0;
  bool priced = false;
  double open_cost = 0.0;
  double position_cost = 0.0;
};

// The details' side of Direction, lots counted in TimeFirstVolume or Volume.
SideSums detail_side(const SumRows& rows, char Direction, bool time_first_volume);
// The spread side whose first leg has Direction (its second leg the other one).
SideSums spread_side(const SumRows& rows, char Direction, const std::string& leg1,
                     const std::string& leg2);

}  // namespace velmora::korvane::trader::tables
