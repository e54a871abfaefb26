#include "korvane/rules/backtest/backtest_comb_position.h"

#include "ctp/constants.h"
#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/combinations/comb_position.h"

namespace velmora::korvane::backtest {

bool is_listed_combination(const ledger::Ledger& books, const std::string& InstrumentID) {
  const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(InstrumentID);
  return ins && ins->ProductClass == ctp::THOST_FTDC_PC_Combination;
}

ledger::PositionRecord comb_position(const ledger::Ledger& books, accounting::RateSource& rates,
                                     const std::string& InstrumentID, bool best_price) {
  ledger::PositionRecord p = trader::combinations::comb_position(
      books, rates, accounting::book_quotes(books), InstrumentID, best_price);
  // The live trader shows a combination that is no option as "COMB"; a backtest's records know
  // only the classes of single instruments, and a combination of futures trades as a future.
  if (p.ins_class == "COMB") p.ins_class = "FUTURE";
  return p;
}

}  // namespace velmora::korvane::backtest
