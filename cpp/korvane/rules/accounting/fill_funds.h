// The funds after a batch of fills: the figures the fills change (commission, option premiums,
// frozen amounts, margin in use) and the profit totals of every position detail, from which the
// balance, the available funds and the risk ratios follow. The live session recomputes its funds
// this way after booking fills into its details, and so does the backtest's idle trade-return
// copy; the backtest's own fills go into its position records and have a funds stage of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::accounting {

// The sums over the position details: realised profit of every futures detail, open profits and
// option values of the details that hold lots (a future's counted as its position counts them:
// TimeFirstVolume on DCE and GFEX; with lotless_profits, the open profits of futures details
// without lots too, whatever they still hold). A detail of an instrument without record
// cannot be valued: it counts for nothing and is named in unvalued (once each).
struct DetailSums {
  double close_profit = 0.0;
  double position_profit = 0.0;
  double float_profit = 0.0;
  double option_value = 0.0;
  std::vector<std::string> unvalued;
};
// The caller holds data_lock.
DetailSums detail_sums(const ledger::Ledger& books, bool lotless_profits = false);

// The cash an option trade moves: a bought option pays its premium, a sold one takes it in;
// 0.0 for anything else.
double premium_flow(const ledger::TradeRecord& t, const ledger::InstrumentRecord& ins);

struct FillCharges {
  double FrozenMargin = 0.0;
  double FrozenCommission = 0.0;
  double CurrMargin = 0.0;
  double commission = 0.0;  // of the batch's trades, added to Commission
  double cash_in = 0.0;     // premiums of the batch's trades, added to CashIn
  // The commission of each trade, in the batch's order, where the desk tells them apart.
  std::vector<double> commissions;
};

// Writes the charges and the sums into a funds record that holds the broker's funds, then
// recomputes the balance and what follows from it.
void apply_fill_funds(ledger::AccountRecord& account, const FillCharges& charges,
                      const DetailSums& sums);

// A funds answer delivered as seq has just been merged into account, over the funds as they stood
// (before; null when the funds had counted no fill since the last answer). The fills the funds
// counted that the front delivered after this answer are not in it: they are counted again on top
// of it, with the frozen amounts, the margin in use, the profits and the option value they left in
// before. The fills delivered before it are in it, and are forgotten.
void merge_answer_over_fills(ledger::AccountRecord& account, ledger::FundsOrder& order,
                             std::uint64_t seq, const ledger::AccountRecord* before);

// Only the figures fills change: the frozen amounts, the margin in use, the commission, the
// close profit and the two position profits; neither the premiums nor the balance and what
// follows from it.
void apply_fill_figures(ledger::AccountRecord& account, const FillCharges& charges,
                        const DetailSums& sums);

}  // namespace velmora::korvane::trader::accounting
