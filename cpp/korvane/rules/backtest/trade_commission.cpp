#include "korvane/rules/backtest/trade_commission.h"

#include <mutex>
#include <optional>

#include "korvane/rules/accounting/money_operations.h"
#include "korvane/rules/accounting/position_terms.h"

namespace velmora::korvane::backtest {

namespace {

// The first instrument of the selected trades that has no instrument record, or none.
std::optional<std::string> unrecorded_instrument(const ledger::Ledger& books,
                                                 const accounting::TradeSelection& selection) {
  std::lock_guard lk(books.data_lock);
  for (const auto& [key, t] : books.TradeDict)
    if (selection.selects(t) && !books.ProductPropertyDict.contains(t.InstrumentID))
      return t.InstrumentID;
  return std::nullopt;
}

}  // namespace

double trade_commission(const ledger::Ledger& books, accounting::RateSource& rates,
                        const std::string& InstrumentID, const std::string& TradeID) {
  if (InstrumentID.empty() && !TradeID.empty()) return 0.0;
  const accounting::TradeSelection selection{InstrumentID, TradeID, {}};
  // A backtest trades only instruments it has records of: a trade without one has no rates to
  // be charged at, which is an error, not a free trade.
  if (std::optional<std::string> id = unrecorded_instrument(books, selection))
    throw accounting::UnknownInstrument(*id);
  return accounting::get_trade_commission(books, rates, selection);
}

}  // namespace velmora::korvane::backtest
