// The money operations over one account's ledger: option premium and short margin, trade
// commission, frozen margin and margin in use, frozen commission, frozen close volumes and the
// order-risk counters. Each copies what it needs of the books under data_lock, lets go of the
// lock, and only then asks the rate source and the quote lookup (a live session's may wait for
// the front) and computes with the rules of this folder. A live session passes its live rates, a
// backtest its own.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/accounting/order_risk.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/accounting/trade_commission.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::accounting {

// The instrument's VolumeMultiple; none when the instrument book does not hold it.
std::optional<int> volume_multiple(const ledger::Ledger& books, const std::string& InstrumentID);

// One contract of an option at InputPrice: the premium, and the short margin with the option's
// trade cost asked at InputPrice. None for an instrument the book does not hold (nothing is
// asked then).
std::optional<double> get_option_royalty(const ledger::Ledger& books,
                                         const std::string& InstrumentID, double InputPrice);
std::optional<double> get_option_magin(const ledger::Ledger& books, RateSource& rates,
                                       const std::string& InstrumentID, double InputPrice);

// The commission of the selected trades, rounded to 2 decimals (half to even).
double get_trade_commission(const ledger::Ledger& books, RateSource& rates,
                            const TradeSelection& selection);

// Margin held back by the alive opening orders of InstrumentID (all when empty). A spread's
// legs and a market order are priced at their quotes.
double get_frozen_margin(const ledger::Ledger& books, RateSource& rates, const QuoteLookup& quotes,
                         const std::string& InstrumentID);
// The sum of UseMargin over the broker's position rows.
double get_pos_margin(const ledger::Ledger& books);
// Commission the alive orders of InstrumentID (all when empty) would cost if traded in full.
double get_frozen_commission(const ledger::Ledger& books, RateSource& rates,
                             const QuoteLookup& quotes, const std::string& InstrumentID);
// Contracts of InstrumentID's position that alive closing orders hold, by side and age.
FrozenPos get_frozen_pos(const ledger::Ledger& books, const std::string& InstrumentID);
// The exchanges' order-behaviour counters of InstrumentID, over one state of the books.
OrderRisk get_order_risk(const ledger::Ledger& books, const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::accounting
