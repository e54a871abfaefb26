// The backtest's order port: an order that passed the backtest's checks fills whole, at once, at
// its price: numbered, booked into its position record, charged, and the funds recomputed from
// the position records, with the fill's result row and chart point. The fill and its funds stage
// are one step, so the caller holds data_lock across it and no marked quote lands in between;
// the session tells the user what it filled once it has let the lock go.
#pragma once

#include <optional>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/backtest/fill_records.h"
#include "korvane/rules/backtest/result_rows.h"
#include "korvane/rules/backtest/trading_days.h"
#include "korvane/rules/entry/order_port.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;

// What a fill did, copied for the caller to push and append.
struct Fill {
  ledger::OrderRecord order;  // as stored, its one trade listed and its outcome set
  ledger::TradeRecord trade;  // as stored
  double commission = 0.0;          // this fill's
  ledger::PositionRecord position;  // the order's position after the fill
  ledger::AccountRecord funds;      // after the fill
  ResultRow row;                    // for the run's result rows
  ChartPoint chart;                 // for the engine, when it draws
};

// Made for one order: the order numbered by the counters as they stand once its checks counted
// it. place() answers the order as stored and keeps what the fill did in `fill`.
class BacktestFillPort final : public entry::OrderPort {
 public:
  BacktestFillPort(ledger::Ledger& books, accounting::RateSource& rates,
                   const OrderCounters& counters, BacktestDays& days, const BacktestOrder& order)
      : books_(books), rates_(rates), counters_(counters), days_(days), order_(order) {}

  entry::PortAnswer place(const entry::OrderTicket& t, double price) override;

  std::optional<Fill> fill;

 private:
  ledger::Ledger& books_;
  accounting::RateSource& rates_;
  const OrderCounters& counters_;
  BacktestDays& days_;
  const BacktestOrder& order_;
};

}  // namespace velmora::korvane::backtest
