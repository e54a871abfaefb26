#include "korvane/rules/accounting/money_operations.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <set>
#include <vector>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/frozen_commission.h"
#include "korvane/rules/accounting/frozen_margin.h"
#include "korvane/rules/accounting/option_value.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/accounting/selection.h"
#include "korvane/rules/accounting/trade_charge.h"

namespace velmora::korvane::trader::accounting {

namespace {

// Copies of the working orders that keep() accepts, in book order, found by their status
// rather than by a walk over the day's book.
template <class Keep>
std::vector<OrderRecord> working_orders(const ledger::Ledger& books, Keep&& keep) {
  std::vector<OrderRecord> out;
  std::lock_guard lk(books.data_lock);
  std::vector<std::size_t> places;
  for (char status : kWorkingStatuses) {
    const std::vector<std::size_t>& p = books.OrderDict.places_by<ledger::ByStatus>(status);
    places.insert(places.end(), p.begin(), p.end());
  }
  std::sort(places.begin(), places.end());
  for (std::size_t place : places) {
    const OrderRecord& o = books.OrderDict.at(place);
    if (keep(o)) out.push_back(o);
  }
  return out;
}

// The trades a selection is charged from: every trade of the instruments that have a selected
// trade, in book order, as shares of the book's records, since the close-today split of a selected
// close replays all its instrument's trades. A selection of one trade record, as each fill is
// charged, finds it through the book's indexes and takes it alone when it needs no replay: an
// open, a close on an exchange that flags today's lots, or a close whose split the trade book
// counted as it came.
struct SelectedTrades {
  std::vector<std::shared_ptr<const TradeRecord>> shares;
  KnownSplits known;
};

SelectedTrades trades_of_selected(const ledger::Ledger& books, const TradeSelection& sel) {
  std::lock_guard lk(books.data_lock);
  const ledger::TradeBook& book = books.TradeDict;
  SelectedTrades out;
  if (!sel.trade_id.empty()) {
    const std::size_t at = book.place_of(sel.trade_id);
    const TradeRecord* t = at == ledger::TradeBook::npos ? nullptr : &book.at(at);
    if (t && sel.selects(*t)) {
      if (!splits_close(*t)) {
        out.shares.push_back(book.share_at(at));
        return out;
      }
      if (std::optional<long long> today = book.tally<ledger::CloseSplitTally>().today_before(at)) {
        out.shares.push_back(book.share_at(at));
        out.known.emplace(out.shares.back().get(), *today);
        return out;
      }
      for (std::size_t place : book.places_by<ledger::ByInstrument>(t->InstrumentID))
        out.shares.push_back(book.share_at(place));
      return out;
    }
  }
  std::set<std::string> ids;
  for (const auto& [k, t] : book)
    if (sel.selects(t)) ids.insert(t.InstrumentID);
  if (ids.empty()) return out;
  for (std::size_t place = 0; place < book.size(); ++place)
    if (ids.count(book.at(place).InstrumentID)) out.shares.push_back(book.share_at(place));
  return out;
}

}  // namespace

std::optional<int> volume_multiple(const ledger::Ledger& books, const std::string& InstrumentID) {
  std::lock_guard lk(books.data_lock);
  const InstrumentRecord* ins = books.ProductPropertyDict.find(InstrumentID);
  if (!ins) return std::nullopt;
  return ins->VolumeMultiple;
}

std::optional<double> get_option_royalty(const ledger::Ledger& books,
                                         const std::string& InstrumentID, double InputPrice) {
  InstrumentCopies instruments(books);
  const InstrumentRecord* ins = instruments(InstrumentID);
  if (!ins) return std::nullopt;
  return option_royalty(*ins, InputPrice);
}

std::optional<double> get_option_magin(const ledger::Ledger& books, RateSource& rates,
                                       const std::string& InstrumentID, double InputPrice) {
  InstrumentCopies instruments(books);
  const InstrumentRecord* ins = instruments(InstrumentID);
  if (!ins) return std::nullopt;
  return option_margin(*ins, InputPrice, rates.option_trade_cost(InstrumentID, InputPrice));
}

double get_trade_commission(const ledger::Ledger& books, RateSource& rates,
                            const TradeSelection& selection) {
  // The shares stay as they are while held, whatever the book does once data_lock is let go.
  const SelectedTrades selected = trades_of_selected(books, selection);
  std::vector<const TradeRecord*> book;
  book.reserve(selected.shares.size());
  for (const auto& t : selected.shares) book.push_back(t.get());
  InstrumentCopies instruments(books);
  return trade_commission(std::span<const TradeRecord* const>(book), selection,
                          instruments.lookup(), rates, selected.known);
}

double get_frozen_margin(const ledger::Ledger& books, RateSource& rates, const QuoteLookup& quotes,
                         const std::string& InstrumentID) {
  std::vector<OrderRecord> working = working_orders(books, [&](const OrderRecord& o) {
    return instrument_matches(InstrumentID, o.InstrumentID) && is_alive(o) && is_opening(o);
  });
  if (working.empty()) return 0.0;
  std::vector<CombineDetailRecord> details;
  {
    std::lock_guard lk(books.data_lock);
    for (const auto& [k, d] : books.PositionCombineDetailDict) details.push_back(d);
  }
  InstrumentCopies instruments(books);
  return frozen_margin(working, InstrumentID, details, instruments.lookup(), rates, quotes);
}

double get_pos_margin(const ledger::Ledger& books) {
  std::vector<ledger::BrokerPositionRecord> rows;
  {
    std::lock_guard lk(books.data_lock);
    for (const auto& [k, p] : books.PositionDict) rows.push_back(p);
  }
  return pos_margin(rows);
}

double get_frozen_commission(const ledger::Ledger& books, RateSource& rates,
                             const QuoteLookup& quotes, const std::string& InstrumentID) {
  std::vector<OrderRecord> working = working_orders(books, [&](const OrderRecord& o) {
    return instrument_matches(InstrumentID, o.InstrumentID) && is_alive(o);
  });
  if (working.empty()) return 0.0;
  InstrumentCopies instruments(books);
  return frozen_commission(working, InstrumentID, instruments.lookup(), rates, quotes);
}

FrozenPos get_frozen_pos(const ledger::Ledger& books, const std::string& InstrumentID) {
  std::vector<OrderRecord> closing = working_orders(books, [&](const OrderRecord& o) {
    return is_alive(o) && !is_opening(o) && shares_leg(InstrumentID, o.InstrumentID);
  });
  return frozen_pos(closing, InstrumentID);
}

OrderRisk get_order_risk(const ledger::Ledger& books, const std::string& InstrumentID) {
  // Nothing here waits: the counters are taken over one state of both books, under the lock.
  std::lock_guard lk(books.data_lock);
  const ledger::InstrumentBook& book = books.ProductPropertyDict;
  return order_risk(books, InstrumentID, [&book](const std::string& id) { return book.find(id); });
}

}  // namespace velmora::korvane::trader::accounting
