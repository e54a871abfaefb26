// The money operations of a live session: option premium and short margin, trade commission,
// frozen margin and margin in use, frozen commission, frozen close volumes and the order-risk
// counters. Each runs the operation of accounting/money_operations.h over the session's ledger
// with its live rates (which may wait for the front when block is true) and its quote book.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/accounting/money_operations.h"
#include "korvane/sessions/live/book_lookups.h"
#include "korvane/sessions/live/rate_lookups.h"

namespace velmora::korvane::trader {

class TraderApi;

// The instrument's VolumeMultiple; none when the instrument book does not hold it.
std::optional<int> volume_multiple(TraderApi& s, const std::string& InstrumentID);

// One contract of an option at InputPrice: the premium, and the short margin with the option's
// trade cost (get_option_marginrate with the query's values and block; its price must be a
// number). None for an instrument the book does not hold.
std::optional<double> get_option_royalty(TraderApi& s, const std::string& InstrumentID,
                                         double InputPrice);
std::optional<double> get_option_magin(TraderApi& s, const std::string& InstrumentID,
                                       const TradeCostQuery& q, bool block);

// The commission of the selected trades, rounded to 2 decimals (half to even).
double get_trade_commission(TraderApi& s, const accounting::TradeSelection& selection, bool block);

// Margin held back by the alive opening orders of InstrumentID (all when empty). A spread's
// legs and a market order are priced at their quotes; with block, a quote the quote book lacks
// is asked of the front.
double get_frozen_margin(TraderApi& s, const std::string& InstrumentID, bool block);
// The sum of UseMargin over the broker's position rows.
double get_pos_margin(TraderApi& s);
// Commission the alive orders of InstrumentID (all when empty) would cost if traded in full; a
// market order's quote is found as for the frozen margin.
double get_frozen_commission(TraderApi& s, const std::string& InstrumentID, bool block);
// Contracts of InstrumentID's position that alive closing orders hold, by side and age.
accounting::FrozenPos get_frozen_pos(TraderApi& s, const std::string& InstrumentID);
// The exchanges' order-behaviour counters of InstrumentID.
accounting::OrderRisk get_order_risk(TraderApi& s, const std::string& InstrumentID);

// An option the instrument book does not hold cannot be valued (what: "权利金", "保证金"): the
// line is logged and is the operation's answer.
std::string not_held_line(TraderApi& s, const std::string& InstrumentID, const char* what);

}  // namespace velmora::korvane::trader
