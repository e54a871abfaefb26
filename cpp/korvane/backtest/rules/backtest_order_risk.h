// The exchanges' order-behaviour counters as a backtest answers them: the trading session's
// counters over the backtest's books, with orders counted by the legs they name, under seven keys
// (a backtest keeps no split of its repeats into opening and closing orders), and the ratio fixed
// by the backtest's own exchange rule.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "core/record.h"
#include "korvane/trader/accounting/order_risk.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

struct BacktestOrderRisk {
  int cancel_count = 0;
  int open_volume = 0;
  int order_count = 0;
  int self_trade_count = 0;
  int order_exe = 0;
  std::optional<accounting::OtrFixed> otr_fixed = accounting::OtrFixed{};
  std::optional<accounting::OtrMeasured> otr_measured;
  int repeat = 0;
  static constexpr auto fields =
      std::make_tuple(core::field("cancel_count", &BacktestOrderRisk::cancel_count),
                      core::field("open_volume", &BacktestOrderRisk::open_volume),
                      core::field("order_count", &BacktestOrderRisk::order_count),
                      core::field("self_trade_count", &BacktestOrderRisk::self_trade_count),
                      core::field("order_exe", &BacktestOrderRisk::order_exe),
                      core::optional_group(&BacktestOrderRisk::otr_fixed),
                      core::optional_group(&BacktestOrderRisk::otr_measured),
                      core::field("repeat", &BacktestOrderRisk::repeat));
};

// The counters of InstrumentID (the whole account for the empty id). otr: 0 while no order
// counts; the measured ratio once a counted order is done with a fill; else 1 on SHFE and INE and
// for an id holding a capital T (treasury futures), 3 on DCE, CZCE, GFEX and CFFEX, and 1, as on
// SHFE, for any other exchange, for an id without instrument record and for the whole account.
BacktestOrderRisk backtest_order_risk(std::span<const ledger::OrderRecord> orders,
                                      std::span<const ledger::TradeRecord> trades,
                                      const std::string& InstrumentID,
                                      const accounting::InstrumentLookup& instruments);

}  // namespace velmora::korvane::backtest
