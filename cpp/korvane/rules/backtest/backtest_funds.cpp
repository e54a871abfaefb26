/*
 * Builds the account record and recomputes its figures from the position book. A fill runs
 * positions_margin and sum_profits first and apply_funds_formula last, since the formula reads the
 * margin and profits they supply. funds_fields is the common way in: it creates the optional parts
 * that the other functions then dereference.
 */
#include "korvane/rules/backtest/backtest_funds.h"

#include <cmath>
#include <type_traits>
#include <vector>

#include "core/pymath.h"
#include "korvane/rules/entry/funds_check.h"

namespace velmora::korvane::backtest {

namespace {

// Chooses instead of multiplying, because 0 times a NaN profit is still NaN: 2 long lots with 150
// and an empty short side with NaN add up to 150.
double held_profit(int lots, double profit) { return lots != 0 ? profit : 0.0; }

}  // namespace

ledger::AccountRecord starting_funds(double balance) {
  ledger::AccountRecord a;
  ctp::CThostFtdcTradingAccountField& c = a.ctp.emplace();
  c.Balance = c.Available = c.PreBalance = balance;
  a.profit.emplace().float_profit = 0.0;
  a.risk.emplace().risk_ratio = 0.0;
  return a;
}

ctp::CThostFtdcTradingAccountField& funds_fields(ledger::AccountRecord& funds) {
  // Risk and profit are created too, as sum_profits and apply_funds_formula dereference them
  // unchecked after this call.
  if (!funds.risk) funds.risk.emplace();
  if (!funds.profit) funds.profit.emplace();
  return funds.ctp ? *funds.ctp : funds.ctp.emplace();
}

bool funds_finite(const ledger::AccountRecord& funds) {
  bool finite = true;
  core::for_each_field(funds, [&](const char*, const auto& v) {
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
      finite = finite && std::isfinite(v);
  });
  return finite;
}

double positions_margin(const ledger::PositionBook& positions) {
  std::vector<double> margins;
  margins.reserve(positions.size());
  for (const auto& [id, p] : positions) margins.push_back(p.margin);
  return core::py_sum(margins);
}

void sum_profits(const ledger::PositionBook& positions, ledger::AccountRecord& funds) {
  std::vector<double> by_position, by_trade;
  by_position.reserve(positions.size());
  by_trade.reserve(positions.size());
  for (const auto& [id, p] : positions) {
    by_position.push_back(held_profit(p.pos_long, p.position_profit_long) +
                          held_profit(p.pos_short, p.position_profit_short));
    by_trade.push_back(held_profit(p.pos_long, p.float_profit_long) +
                       held_profit(p.pos_short, p.float_profit_short));
  }
  funds_fields(funds).PositionProfit = core::py_sum(by_position);
  funds.profit->float_profit = core::py_sum(by_trade);
}

void apply_funds_formula(ledger::AccountRecord& funds) {
  ctp::CThostFtdcTradingAccountField& c = funds_fields(funds);
  // With PreBalance 100000, PositionProfit 500, CloseProfit 200, CashIn 0 and Commission 10,
  // Balance is 100690.
  c.Balance = c.PreBalance + c.PositionProfit + c.CloseProfit + c.CashIn - c.Commission;
  // Nothing is frozen in a backtest: no working order holds margin or commission.
  c.Available = trader::entry::available_funds(funds, 0.0, 0.0);
  // NaN compares unequal to 0.0, so a NaN Balance takes the division and gives a NaN ratio.
  funds.risk->risk_ratio = c.Balance != 0.0 ? c.CurrMargin / c.Balance : 0.0;
}

}  // namespace velmora::korvane::backtest
