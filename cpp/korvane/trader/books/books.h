// The books that the start-up loading fills: the session holds them (it
// derives from Books), every change is made under the session's data_lock,
// and Python only ever sees copies. Each book keeps its entries in the order
// their keys were first stored; each table mirror holds the rows of its last
// rebuild, from which the polars table and the CSV file are made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/trader/books/records.h"
#include "korvane/trader/session/ordered_map.h"
#include "korvane/trader/session/table_mirror.h"

namespace velmora::korvane::trader::books {

struct Books {
  OrderedMap<InstrumentRecord> ProductPropertyDict;
  TableMirror<InstrumentRecord> ProductPropertyData;

  AccountRecord AccountDict;
  TableMirror<AccountRecord> AccountData;

  OrderedMap<BrokerPositionRecord> PositionDict;
  TableMirror<BrokerPositionRecord> PositionData;

  OrderedMap<PositionDetailRecord> PositionDetailDict;
  TableMirror<PositionDetailRecord> PositionDetailData;

  OrderedMap<CombineDetailRecord> PositionCombineDetailDict;
  TableMirror<CombineDetailRecord> PositionCombineDetailData;

  OrderedMap<OrderRecord> OrderDict;
  TableMirror<OrderRecord> OrderData;

  OrderedMap<TradeRecord> TradeDict;
  TableMirror<TradeRecord> TradeData;

  OrderedMap<SnapshotQuote> DepthMarketData;
  OrderedMap<CombLegRecord> CombInstrumentIDs;

  // Set by the login answer; absent before the first one.
  std::optional<std::string> TradingDay;
};

}  // namespace velmora::korvane::trader::books
