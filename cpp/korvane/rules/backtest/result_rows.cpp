/*
 * Builds the rows a backtest appends and turns a dated row into a rounded chart point. Each row
 * builder first copies the funds and then lays the trade or quote facts over that copy, so the
 * funds must already include the fill or quote when it is called. Rows keep unrounded figures;
 * rounding waits for the chart point.
 */
#include "korvane/rules/backtest/result_rows.h"

#include <stdexcept>

#include "core/pymath.h"

namespace velmora::korvane::backtest {

namespace {

// The funds columns as they stand now; later changes of the funds do not reach the row.
ResultRow with_funds(const ledger::AccountRecord& funds) {
  ResultRow r;
  // Each part of the account record may be absent; its columns then stay as the fresh row has
  // them.
  if (funds.ctp) {
    const ctp::CThostFtdcTradingAccountField& c = *funds.ctp;
    r.PreBalance = c.PreBalance;
    r.Balance = c.Balance;
    r.Available = c.Available;
    r.PositionProfit = c.PositionProfit;
    r.CloseProfit = c.CloseProfit;
    r.CurrMargin = c.CurrMargin;
    r.Commission = c.Commission;
  }
  if (funds.profit) r.float_profit = funds.profit->float_profit;
  if (funds.risk) r.risk_ratio = funds.risk->risk_ratio;
  return r;
}

}  // namespace

ResultRow starting_row(const ledger::AccountRecord& funds) { return with_funds(funds); }

ResultRow fill_row(const ledger::AccountRecord& funds, const ledger::OrderRecord& order,
                   const FillFacts& facts) {
  ResultRow r = with_funds(funds);
  r.ctp_datetime = facts.ctp_datetime;
  r.TradingDay = order.TradingDay;
  r.InstrumentID = order.InstrumentID;
  r.Direction = facts.Direction;
  r.CombOffsetFlag = facts.Offset;
  r.LimitPrice = order.LimitPrice;
  r.VolumeTraded = order.VolumeTraded;
  // An order without an outcome leaves win and profit as the fresh row has them.
  if (order.outcome) {
    r.win = order.outcome->win;
    r.profit = order.outcome->profit;
  }
  return r;
}

ResultRow day_row(const ledger::AccountRecord& funds, const core::DateTime& datetime,
                  const std::string& InstrumentID, const std::string& TradingDay) {
  ResultRow r = with_funds(funds);
  r.ctp_datetime = datetime;
  r.TradingDay = TradingDay;
  r.InstrumentID = InstrumentID;
  // An empty order's figures; the run's commission is not this day's.
  r.LimitPrice = 0.0;
  r.VolumeTraded = 0;
  r.win = std::nullopt;
  r.profit = 0.0;
  // Must follow with_funds, which copied the run's total. result_mapping reports the largest
  // Commission, so after a fill row at 12.5 this 0.0 still leaves 12.5.
  r.Commission = 0.0;
  return r;
}

ChartPoint chart_point(const ResultRow& row) {
  // Checked before the dereference below, which would be undefined on a row without a moment.
  if (!row.ctp_datetime) throw std::invalid_argument("a result row without its moment");
  ChartPoint p;
  p.current_datetime = *row.ctp_datetime;
  p.current_balance = core::py_round(row.Balance, 2);
  p.pre_balance = core::py_round(row.PreBalance, 2);
  p.current_risk_ratio = core::py_round(row.risk_ratio, 4);
  return p;
}

}  // namespace velmora::korvane::backtest
