// The figures of one instrument's position computed from the position-detail table with polars
// expressions: its margins, the last settlement price of its first row, and per side (Direction
// "0" long, "1" short) the lots, today's lots, the volume-weighted opening and position prices and
// the side's margin. The instrument's rows are filtered out of the table once, each side out of
// those, and each side's rows opened today out of the side's; lots are the Volume column on every
// exchange.
#pragma once

#include <nanobind/nanobind.h>

#include <cmath>
#include <string>

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

struct TableSide {
  int pos = 0;
  int today = 0;
  double open_price = NAN;
  double position_price = NAN;
  double margin = 0.0;
};

struct TableFigures {
  double margin = 0.0;
  double exch_margin = 0.0;
  double LastSettlementPrice = NAN;  // of the instrument's first row
  TableSide long_side, short_side;
};

// The figures of InstrumentID in table, which has rows. A row counts as opened today where its
// OpenDate equals TradingDay converted to the column's type (filter_with_auto_cast). A side
// whose lots sum to 0 keeps its start values. A table without the columns used raises polars'
// error. GIL held.
TableFigures table_figures(nb::handle table, const std::string& InstrumentID,
                           const std::string& TradingDay);

}  // namespace velmora::korvane::trader::tables
