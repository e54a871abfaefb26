/*
 * Works out a backtest trade's commission by passing the books and rates on to the accounting
 * code.
 */
#include "korvane/backtest/rules/trade_commission.h"

#include "korvane/trader/accounting/money_operations.h"

namespace velmora::korvane::backtest {

double trade_commission(const ledger::Ledger& books, accounting::RateSource& rates,
                        const std::string& InstrumentID, const std::string& TradeID) {
  // A trade id without its instrument gives zero before any book is read.
  if (InstrumentID.empty() && !TradeID.empty()) return 0.0;
  return accounting::get_trade_commission(books, rates, {InstrumentID, TradeID, {}});
}

}  // namespace velmora::korvane::backtest
