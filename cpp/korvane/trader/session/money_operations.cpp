/*
 * Computes a session's commissions, margins, frozen volumes and order counters from its ledger.
 * Functions that need rates copy their records under data_lock, release it, and pass the copies to
 * the accounting rules together with lookups for instruments, rates and, where needed, quotes. The
 * lock must stay free during those rules, because a rate lookup with block true may wait for the
 * front. get_order_risk needs no rates and so can keep the lock throughout.
 */
#include "korvane/trader/session/money_operations.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korvane/trader/accounting/frozen_commission.h"
#include "korvane/trader/accounting/frozen_margin.h"
#include "korvane/trader/accounting/option_value.h"
#include "korvane/trader/accounting/order_terms.h"
#include "korvane/trader/accounting/selection.h"
#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/session/book_lookups.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

using ledger::InstrumentRecord;
using ledger::OrderRecord;
using ledger::TradeRecord;

namespace {

// Copies of the orders that keep() accepts, in book order.
template <class Keep>
std::vector<OrderRecord> orders(TraderApi& s, Keep&& keep) {
  std::vector<OrderRecord> out;
  // keep runs for every order with the lock held, so it must be quick and must not wait for
  // anything.
  std::lock_guard lk(s.ledger.data_lock);
  for (const auto& [k, o] : s.ledger.OrderDict)
    if (keep(o)) out.push_back(o);
  return out;
}

// Every trade of the instruments that have a selected trade, in book order: the close-today
// split of a selected close replays all its instrument's trades.
std::vector<TradeRecord> trades_of_selected(TraderApi& s, const accounting::TradeSelection& sel) {
  std::lock_guard lk(s.ledger.data_lock);
  // The first pass finds the instruments, the second takes all their trades. If only a close of
  // instrument A is selected, A's opening trades come along while B's stay out. One lock spans
  // both passes, so they see the same trades.
  std::set<std::string> ids;
  for (const auto& [k, t] : s.ledger.TradeDict)
    if (sel.selects(t)) ids.insert(t.InstrumentID);
  std::vector<TradeRecord> out;
  if (ids.empty()) return out;
  for (const auto& [k, t] : s.ledger.TradeDict)
    if (ids.count(t.InstrumentID)) out.push_back(t);
  return out;
}

}  // namespace

std::optional<int> volume_multiple(TraderApi& s, const std::string& InstrumentID) {
  std::lock_guard lk(s.ledger.data_lock);
  const InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(InstrumentID);
  if (!ins) return std::nullopt;
  return ins->VolumeMultiple;
}

std::optional<double> get_option_royalty(TraderApi& s, const std::string& InstrumentID,
                                         double InputPrice) {
  InstrumentCopies instruments(s);
  const InstrumentRecord* ins = instruments(InstrumentID);
  if (!ins) return std::nullopt;
  return accounting::option_royalty(*ins, InputPrice);
}

std::optional<double> get_option_magin(TraderApi& s, const std::string& InstrumentID,
                                       const TradeCostQuery& q, bool block) {
  InstrumentCopies instruments(s);
  const InstrumentRecord* ins = instruments(InstrumentID);
  if (!ins) return std::nullopt;
  // Without a rate the margin is still worked out, from a default cost record; only an unknown
  // instrument gives nullopt.
  ledger::OptionTradeCost cost =
      get_option_marginrate(s, InstrumentID, q, block).value_or(ledger::OptionTradeCost{});
  return accounting::option_margin(*ins, requests::as_double(q.InputPrice, "InputPrice"), cost);
}

double get_trade_commission(TraderApi& s, const accounting::TradeSelection& selection, bool block) {
  std::vector<TradeRecord> book = trades_of_selected(s, selection);
  InstrumentCopies instruments(s);
  // book holds more trades than were asked for, so the selection is passed on as well to tell the
  // selected ones from those that are only replayed.
  return accounting::trade_commission(book, selection, instruments.lookup(),
                                      commission_source(s, block));
}

double get_frozen_margin(TraderApi& s, const std::string& InstrumentID, bool block,
                         const QuoteSnapshot& snapshot) {
  // Only live opening orders count here. get_frozen_commission leaves out the opening test, so
  // live closing orders count there too.
  std::vector<OrderRecord> working = orders(s, [&](const OrderRecord& o) {
    return accounting::instrument_matches(InstrumentID, o.InstrumentID) &&
           accounting::is_alive(o) && accounting::is_opening(o);
  });
  // With no such order the answer is zero at once, without a rate lookup that might wait for the
  // front.
  if (working.empty()) return 0.0;
  std::vector<ledger::CombineDetailRecord> details;
  {
    std::lock_guard lk(s.ledger.data_lock);
    // All combination details are copied, whatever their instrument; frozen_margin receives
    // InstrumentID and the full set.
    for (const auto& [k, d] : s.ledger.PositionCombineDetailDict) details.push_back(d);
  }
  InstrumentCopies instruments(s);
  return accounting::frozen_margin(working, InstrumentID, details, instruments.lookup(),
                                   margin_source(s, block), quotes(s, snapshot));
}

// Works from the broker's position rows for the whole account, so it needs neither rates nor
// quotes.
double get_pos_margin(TraderApi& s) {
  std::vector<ledger::BrokerPositionRecord> rows;
  {
    std::lock_guard lk(s.ledger.data_lock);
    for (const auto& [k, p] : s.ledger.PositionDict) rows.push_back(p);
  }
  return accounting::pos_margin(rows);
}

double get_frozen_commission(TraderApi& s, const std::string& InstrumentID, bool block,
                             const QuoteSnapshot& snapshot) {
  std::vector<OrderRecord> working = orders(s, [&](const OrderRecord& o) {
    return accounting::instrument_matches(InstrumentID, o.InstrumentID) && accounting::is_alive(o);
  });
  if (working.empty()) return 0.0;
  InstrumentCopies instruments(s);
  return accounting::frozen_commission(working, InstrumentID, instruments.lookup(),
                                       commission_source(s, block), quotes(s, snapshot));
}

accounting::FrozenPos get_frozen_pos(TraderApi& s, const std::string& InstrumentID) {
  // Live orders that do not open are the ones counted against a position. They are chosen with
  // shares_leg, not with instrument_matches as in the margin and commission sums.
  std::vector<OrderRecord> closing = orders(s, [&](const OrderRecord& o) {
    return accounting::is_alive(o) && !accounting::is_opening(o) &&
           accounting::shares_leg(InstrumentID, o.InstrumentID);
  });
  return accounting::frozen_pos(closing, InstrumentID);
}

accounting::OrderRisk get_order_risk(TraderApi& s, const std::string& InstrumentID) {
  // Nothing here waits: the counters are taken over one state of both books, under the lock.
  std::lock_guard lk(s.ledger.data_lock);
  std::vector<OrderRecord> all_orders;
  for (const auto& [k, o] : s.ledger.OrderDict) all_orders.push_back(o);
  std::vector<TradeRecord> all_trades;
  for (const auto& [k, t] : s.ledger.TradeDict) all_trades.push_back(t);
  const ledger::InstrumentBook& book = s.ledger.ProductPropertyDict;
  // The lookup hands out pointers straight into the book, without copying. They are valid only
  // because lk is held until order_risk has returned.
  return accounting::order_risk(all_orders, all_trades, InstrumentID,
                                [&book](const std::string& id) { return book.find(id); });
}

}  // namespace velmora::korvane::trader
