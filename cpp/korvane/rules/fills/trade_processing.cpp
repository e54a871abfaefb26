#include "korvane/rules/fills/trade_processing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/repr.h"
#include "core/span.h"
#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/fills/trade_booking.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/orders/trade_lookups.h"

namespace velmora::korvane::trader::fills {

using answers::AccountEvent;
using answers::Event;
using answers::PositionsEvent;
using answers::TradesEvent;
using ledger::OrderRecord;
using ledger::TradeRecord;

namespace {

bool is_spread_id(const std::string& id) { return id.find('&') != std::string::npos; }

void nap(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::optional<OrderRecord> order_of(const ledger::Ledger& books, const std::string& trade_id) {
  return orders::get_order_of_trade(books, trade_id);
}

// Gives the order of a trade its trades and fill price; an order of unknown status has not been
// returned yet, and its return attaches them. The caller holds data_lock.
void attach_to_order(ledger::Ledger& books, const std::string& trade_id, bool partial_spreads) {
  const OrderRecord* order = orders::order_of_trade(books, trade_id);
  if (!order || order->OrderStatus == ctp::THOST_FTDC_OST_Unknown) return;
  const std::string order_id = order->order_id;
  books.OrderDict.update(order_id,
                         [&](OrderRecord& o) { orders::attach_trades(books, o, partial_spreads); });
}

}  // namespace

void TradeDesk::await_order(std::uint64_t, double seconds) { nap(seconds); }

void TradeReturns::take(TradeRecord t, double receipt, std::uint64_t seq,
                        std::optional<std::chrono::steady_clock::time_point> deadline) {
  // Earlier trades whose orders have come go first.
  retry_parked();
  const std::optional<Stored> stored = store(t, Held::no);
  if (!stored) return;
  const std::string& trade_id = stored->trade_id;
  // Its lots are in the books already (a load brought them): it is told only.
  if (!stored->due.book) return tell({trade_id}, {seq}, receipt);
  if (!deadline) deadline = std::chrono::steady_clock::now() + core::span_of(desk_.order_wait());
  for (;;) {
    const std::uint64_t seen = desk_.orders_booked();
    if (std::optional<OrderRecord> order = order_of(books_, trade_id)) {
      proceed(trade_id, *order, receipt, seq);
      return;
    }
    if (std::chrono::steady_clock::now() >= *deadline || desk_.stopping()) break;
    desk_.await_order(seen, desk_.order_poll());
  }
  parked_.push_back({trade_id, receipt, seq});
  // At the session's end no order return books it any more: the line must not promise it.
  const char* outcome = desk_.session_ended()
                            ? "未找到对应委托单,会话已释放,本次不记账,下次登录时从柜台加载\n"
                            : "未找到对应委托单,暂存,委托到达后再记账\n";
  desk_.log(core::now_str() + " -成交回报" + trade_id + outcome, true);
}

std::optional<TradeReturns::Stored> TradeReturns::store(TradeRecord& t, Held held) {
  // A blank or unset trade type is the ordinary trade's.
  if (t.TradeType == ' ' || t.TradeType == '\0') t.TradeType = ctp::THOST_FTDC_TRDT_Common;
  t.trade_id = ledger::trade_key(t);
  // A price that is no number would leave every profit and the funds it reaches without one.
  if (!std::isfinite(t.Price)) {
    desk_.log(core::now_str() + " -成交回报" + t.trade_id + "的成交价" + core::repr_float(t.Price) +
                  "不是有效数字,未记账\n",
              true);
    return std::nullopt;
  }
  const DetailLoad load = desk_.detail_load();
  std::lock_guard lk(books_.data_lock);
  // A trade booked and told already (an earlier return, the start-up's trade query) changes
  // nothing; one a caller's trade query brought in is still to be booked.
  const Due due = claim_return(books_, t.trade_id, held, load);
  if (!due.any()) return std::nullopt;
  std::string trade_id = t.trade_id;
  if (!books_.TradeDict.contains(trade_id)) {
    t.FrontID_SessionID = desk_.front_session();
    books_.TradeDict.set(trade_id, std::move(t));
  }
  return Stored{std::move(trade_id), due};
}

Held TradeReturns::held(const DetailLoad& load, std::uint64_t seq, const TradeRecord& t) {
  if (load.to == 0 || seq > load.to) return Held::no;
  std::lock_guard lk(books_.data_lock);
  return held_by(load, seq, t, books_.PositionDetailDict);
}

// A new trade of the reflected ones enters the trade book and its order; the rest is the load's.
std::optional<TradeReturns::Stored> TradeReturns::store_reflected(TradeRecord& t, Held held) {
  std::optional<Stored> stored = store(t, held);
  if (!stored) return stored;
  // The order's return may have come first and found this trade missing.
  std::lock_guard lk(books_.data_lock);
  attach_to_order(books_, stored->trade_id, rules_.price_partial_spreads);
  return stored;
}

void TradeReturns::take_reflected(TradeRecord t, double receipt, std::uint64_t seq) {
  const std::optional<Stored> stored = store_reflected(t, Held::yes);
  if (!stored) return;
  desk_.log(core::now_str() + " -成交回报" + stored->trade_id +
                "在持仓明细查询之前到达,已计入持仓明细,只记入成交单\n",
            false);
  desk_.save_trades();
  if (stored->due.tell) tell({stored->trade_id}, {seq}, receipt);
}

void TradeReturns::take_unjudged(TradeRecord t, bool once_logged_in, double receipt,
                                 std::uint64_t seq) {
  const std::optional<Stored> stored = store_reflected(t, Held::unknown);
  if (!stored) return;
  // The start-up asks its load again before it gives up; a load once logged in is asked again
  // only after the trade is booked.
  const char* when = once_logged_in
                         ? "在登录后重新查询持仓明细期间到达,无法判断查询结果是否已含此成交,"
                         : "在查询持仓明细期间到达,多次重新查询后仍无法判断查询结果是否已含此成交,";
  desk_.log(core::now_str() + " -成交回报" + stored->trade_id + when +
                "按已计入处理,只记入成交单;持仓明细可能与柜台不符,稍后重新查询\n",
            true);
  desk_.save_trades();
  if (stored->due.tell) tell({stored->trade_id}, {seq}, receipt);
}

void TradeReturns::tell(const std::vector<std::string>& trade_ids,
                        const std::vector<std::uint64_t>& seqs, double receipt) {
  std::vector<TradeRecord> trades;
  std::vector<std::uint64_t> dated;
  std::vector<std::string> ids;
  {
    std::lock_guard lk(books_.data_lock);
    for (std::size_t i = 0; i < trade_ids.size(); ++i) {
      const TradeRecord* t = books_.TradeDict.find(trade_ids[i]);
      if (!t) continue;
      trades.push_back(*t);
      dated.push_back(seqs[i]);
      if (std::find(ids.begin(), ids.end(), t->InstrumentID) == ids.end())
        ids.push_back(t->InstrumentID);
    }
  }
  if (trades.empty()) return;
  finish("", ids, trades, dated, receipt);
}

void TradeReturns::forget_parked(const DetailLoad& loaded) {
  loaded_ = loaded;
  for (auto it = parked_.begin(); it != parked_.end();) {
    // A trade gone from the trade book is judged by its count alone.
    TradeRecord t;
    {
      std::lock_guard lk(books_.data_lock);
      if (const TradeRecord* r = books_.TradeDict.find(it->trade_id)) t = *r;
    }
    if (held(loaded, it->seq, t) == Held::no) {
      ++it;
      continue;
    }
    desk_.log(
        core::now_str() + " -暂存的成交回报" + it->trade_id + "已计入查询到的持仓明细,不再记账\n",
        true);
    const Parked p = *it;
    it = parked_.erase(it);
    // Its lots came with the load; the user is still to learn of the fill.
    tell({p.trade_id}, {p.seq}, p.receipt);
  }
}

bool TradeReturns::retry_parked() {
  // Once the session has ended, its parked trades are left to the next session's load from the
  // front, as their lines say: an order booked late in the ending must not book them here too.
  if (desk_.session_ended()) return !parked_.empty();
  for (auto it = parked_.begin(); it != parked_.end();) {
    std::optional<OrderRecord> order = order_of(books_, it->trade_id);
    if (!order) {
      ++it;
      continue;
    }
    Parked p = *it;
    it = parked_.erase(it);
    proceed(p.trade_id, *order, p.receipt, p.seq);
  }
  return !parked_.empty();
}

void TradeReturns::proceed(const std::string& trade_id, const OrderRecord& order, double receipt,
                           std::uint64_t seq) {
  batch_seq_[trade_id] = seq;
  std::vector<TradeRecord> trades;
  {
    std::lock_guard lk(books_.data_lock);
    const TradeRecord* t = books_.TradeDict.find(trade_id);
    if (rules_.log_receipts)
      desk_.log(core::now_str() + " -收到成交回报:" + (t ? core::repr_value(*t) : trade_id) +
                    ",\n对应委托单:" + core::repr_value(order) + "\n",
                false);
    std::vector<std::string> batch;
    if (!rules_.batch_spreads) {
      batch = {trade_id};
    } else if (const std::vector<std::string>* held = books_.order_trade.find(order.order_id)) {
      batch = *held;
    }
    if (std::find(batch.begin(), batch.end(), trade_id) == batch.end()) batch.push_back(trade_id);
    books_.order_trade.set(order.order_id, batch);
    for (const std::string& k : batch)
      if (const TradeRecord* r = books_.TradeDict.find(k)) trades.push_back(*r);
  }
  // A spread's batch waits for a trade on each leg, and for the legs to match in lots. A spread
  // id that does not name two legs has nothing to wait for: its trades cannot be booked, and the
  // booking says so at once.
  std::vector<std::string> legs;
  bool legs_known = true;
  try {
    legs = orders::order_legs(order.InstrumentID);
  } catch (const std::exception&) {
    legs_known = false;
  }
  std::set<std::string> traded, wanted(legs.begin(), legs.end());
  std::map<std::string, int> volumes;
  for (const TradeRecord& t : trades) {
    traded.insert(t.InstrumentID);
    volumes[t.InstrumentID] += t.Volume;
  }
  const bool waits = legs_known && rules_.batch_spreads;
  if (waits && traded != wanted) return;
  if (waits && std::adjacent_find(volumes.begin(), volumes.end(), [](const auto& a, const auto& b) {
                 return a.second != b.second;
               }) != volumes.end())
    return;
  // A trade that waited in the batch while details were loaded is in them: it completes the
  // batch, but is booked no more.
  std::vector<TradeRecord> fresh;
  std::vector<std::uint64_t> seqs;
  std::vector<std::string> held_ids;
  std::vector<std::uint64_t> held_seqs;
  // The books may have been loaded again while the trade waited for its order: the latest load
  // judges.
  if (const DetailLoad latest = desk_.detail_load(); latest.to > loaded_.to) loaded_ = latest;
  for (TradeRecord& t : trades) {
    auto it = batch_seq_.find(t.trade_id);
    const std::uint64_t counted = it != batch_seq_.end() ? it->second : seq;
    const bool loaded = it != batch_seq_.end() && held(loaded_, it->second, t) != Held::no;
    if (it != batch_seq_.end()) batch_seq_.erase(it);
    if (loaded) {
      desk_.log(core::now_str() + " -成交回报" + t.trade_id + "已计入查询到的持仓明细,不再记账\n",
                true);
      held_ids.push_back(t.trade_id);
      held_seqs.push_back(counted);
    } else {
      fresh.push_back(std::move(t));
      seqs.push_back(counted);
    }
  }
  // Those the load holds are told as such a load's fills are.
  if (!held_ids.empty()) tell(held_ids, held_seqs, receipt);
  // The trade that completes a batch is never one the last load holds (such a one is taken as
  // reflected, or forgotten while parked), so some trade is fresh; should none be, there
  // is nothing more to book or tell.
  if (fresh.empty()) {
    std::lock_guard lk(books_.data_lock);
    books_.order_trade.erase(order.order_id);
    return;
  }
  book(order, std::move(fresh), seqs, receipt);
}

void TradeReturns::book(const OrderRecord& order, std::vector<TradeRecord> trades,
                        const std::vector<std::uint64_t>& seqs, double receipt) {
  bool had_com_trade_id = false;
  {
    std::lock_guard lk(books_.data_lock);
    had_com_trade_id = books_.order_ComTradeID.contains(order.order_id);
  }
  fills::BatchOutcome booked;
  try {
    booked = apply(order, trades);
  } catch (const std::exception& e) {
    withdraw(order, trades, had_com_trade_id, e.what());
    return;
  }
  for (const std::string& note : booked.notes)
    desk_.log(core::now_str() + " -" + note + "\n", true);
  finish(order.order_id, booked.legs_symbols, trades, seqs, receipt);
  // Combined lots the books could not close stay in them: the position books are loaded again.
  if (booked.uncombined) desk_.reload_details();
}

fills::BatchOutcome TradeReturns::apply(const OrderRecord& order,
                                        const std::vector<TradeRecord>& trades) {
  fills::Batch batch;
  batch.order = &order;
  batch.rebalance_each_leg = rules_.rebalance_each_leg;
  batch.settle_closes = rules_.settle_closes;
  batch.close_clears_leg_margin = rules_.close_clears_leg_margin;
  batch.derived_opens_free = rules_.derived_opens_free;
  batch.order_legs_refreshed = rules_.order_legs_refreshed;
  const bool opens_combination =
      is_spread_id(order.InstrumentID) && order.CombOffsetFlag[0] == ctp::THOST_FTDC_OF_Open;
  {
    std::lock_guard lk(books_.data_lock);
    if (!trades.empty())
      attach_to_order(books_, trades.front().trade_id, rules_.price_partial_spreads);
    batch.TradingDay = books_.TradingDay.value_or("");
    if (opens_combination) {
      const std::string* id = books_.order_ComTradeID.find(order.order_id);
      std::string ComTradeID;
      if (id) {
        ComTradeID = *id;
      } else {
        // The order's earlier trades too: after a reconnect, the combination an earlier batch
        // opened is known only by the trades that opened it.
        std::vector<TradeRecord> known;
        if (!order.OrderSysID.empty())
          for (const TradeRecord* t :
               books_.TradeDict.find_by({order.ExchangeID, order.OrderSysID}))
            known.push_back(*t);
        known.insert(known.end(), trades.begin(), trades.end());
        ComTradeID = fills::booked_com_trade_id(books_.PositionCombineDetailDict, order, known);
      }
      if (ComTradeID.empty()) ComTradeID = desk_.next_com_trade_id();
      books_.order_ComTradeID.set(order.order_id, ComTradeID);
      batch.ComTradeID = ComTradeID;
    }
  }
  // What may wait for the front, fetched before the books are locked.
  std::map<std::string, accounting::PositionTerms> rates;
  std::map<std::string, double> option_margins;
  for (const TradeRecord& t : trades) {
    if (!rates.count(t.InstrumentID)) rates[t.InstrumentID] = desk_.position_rates(t.InstrumentID);
    if (t.OffsetFlag == ctp::THOST_FTDC_OF_Open && t.Direction != ctp::THOST_FTDC_D_Buy) {
      bool option = false;
      {
        std::lock_guard lk(books_.data_lock);
        const ledger::InstrumentRecord* ins = books_.ProductPropertyDict.find(t.InstrumentID);
        option = ins && ins->is_option();
      }
      if (option) option_margins[t.trade_id] = desk_.option_margin(t);
    }
  }
  fills::BookingTerms terms{[&](const std::string& id) { return rates[id]; },
                            [&](const TradeRecord& t) { return option_margins[t.trade_id]; },
                            [&](const std::string& id) { return desk_.cached_margin(id); }};
  batch.trades = trades;
  std::lock_guard lk(books_.data_lock);
  return fills::book_batch(books_, batch, terms);
}

void TradeReturns::withdraw(const OrderRecord& order, const std::vector<TradeRecord>& trades,
                            bool had_com_trade_id, const std::string& error) {
  std::string ids;
  {
    // The details are as they were (book_batch puts them back); the trades leave the trade
    // book too, so that the return, sent again (the front replays its returns after a
    // reconnect), is booked anew rather than dropped as one booked already.
    std::lock_guard lk(books_.data_lock);
    for (const TradeRecord& t : trades) {
      books_.TradeDict.erase(t.trade_id);
      forget_trade(books_, t.trade_id);
      ids += (ids.empty() ? "" : ",") + t.trade_id;
    }
    books_.order_trade.erase(order.order_id);
    if (!had_com_trade_id) books_.order_ComTradeID.erase(order.order_id);
    // The order lets go of the withdrawn trades and of the price they gave it.
    books_.OrderDict.update(order.order_id, [&](OrderRecord& o) {
      if (!o.trades_list) return;
      ledger::TradeList kept;
      for (const TradeRecord& held : *o.trades_list)
        if (std::none_of(trades.begin(), trades.end(),
                         [&](const TradeRecord& t) { return t.trade_id == held.trade_id; }))
          kept.push_back(held);
      if (kept.size() == o.trades_list->size()) return;
      o.trades_list = std::move(kept);
      o.fill.reset();
      if (o.OrderStatus != ctp::THOST_FTDC_OST_Unknown)
        orders::attach_trades(books_, o, rules_.price_partial_spreads);
    });
  }
  desk_.log(core::now_str() + " -成交" + ids + "记账出错,持仓明细未改动,成交未记入成交单:" +
                error + "\n",
            true);
}

std::vector<std::uint64_t> TradeReturns::fill_dates(const std::vector<TradeRecord>& trades,
                                                   const std::vector<std::uint64_t>& seqs) {
  std::vector<std::uint64_t> dates;
  std::lock_guard lk(books_.data_lock);
  for (std::size_t i = 0; i < trades.size(); ++i) {
    // Its order's trades, by the exchange's order id every trade of the order carries.
    const TradeRecord& own = trades[i];
    const std::vector<const TradeRecord*> booked =
        books_.TradeDict.find_by({own.ExchangeID, own.OrderSysID});
    // The order's lots of this instrument traded through this fill, in the order the trades came.
    int through = 0;
    for (const TradeRecord* t : booked) {
      if (t->InstrumentID != trades[i].InstrumentID) continue;
      through += t->Volume;
      if (t->trade_id == trades[i].trade_id) break;
    }
    dates.push_back(books_.funds_order.fill_date(own.ExchangeID, own.OrderSysID, through, seqs[i]));
  }
  return dates;
}

void TradeReturns::finish(const std::string& order_id, const std::vector<std::string>& legs_symbols,
                          const std::vector<TradeRecord>& trades,
                          const std::vector<std::uint64_t>& seqs, double receipt) {
  for (const std::string& id : legs_symbols) {
    try {
      ledger::PositionBook pos;
      pos.set(id, desk_.fresh_position(id));
      desk_.push(PositionsEvent{std::move(pos)});
    } catch (const std::exception& e) {
      desk_.log(core::now_str() + " -持仓" + id + "无法计算,未推送:" + e.what() + "\n", true);
    }
    desk_.query("ReqQryInvestorPosition", id);
  }
  std::optional<Event> funds;
  std::vector<std::string> unvalued;
  const std::vector<std::uint64_t> dates = fill_dates(trades, seqs);
  // The funds count the fills the last funds answer does not hold: those the front delivered
  // after it. An answer delivered after every fill of the batch holds them all, and is newer
  // than any recompute.
  for (;;) {
    std::vector<TradeRecord> unheld;
    std::vector<std::uint64_t> unheld_seqs;
    std::uint64_t answered = 0;
    {
      std::lock_guard lk(books_.data_lock);
      answered = books_.funds_order.answered;
      if (books_.AccountDict.ctp)
        for (std::size_t i = 0; i < trades.size(); ++i)
          if (!books_.funds_order.holds(dates[i])) {
            unheld.push_back(trades[i]);
            unheld_seqs.push_back(dates[i]);
          }
    }
    if (unheld.empty()) break;
    accounting::FillCharges charges = desk_.charges(unheld);
    std::lock_guard lk(books_.data_lock);
    // An answer merged while the charges were reckoned may hold some of these fills.
    if (books_.funds_order.answered != answered) continue;
    std::vector<ledger::FundsOrder::Counted> counted;
    for (std::size_t i = 0; i < unheld.size(); ++i) {
      const TradeRecord& t = unheld[i];
      ledger::FundsOrder::Counted c{.seq = unheld_seqs[i]};
      if (const ledger::InstrumentRecord* ins = books_.ProductPropertyDict.find(t.InstrumentID))
        c.cash_in = accounting::premium_flow(t, *ins);
      // A desk that tells the trades' commissions apart gives each its own; else the batch's
      // goes with its last trade.
      if (charges.commissions.size() == unheld.size())
        c.commission = charges.commissions[i];
      else if (i + 1 == unheld.size())
        c.commission = charges.commission;
      charges.cash_in += c.cash_in;
      counted.push_back(c);
    }
    accounting::DetailSums sums = accounting::detail_sums(books_, rules_.lotless_profits);
    unvalued = sums.unvalued;
    ledger::AccountRecord& a = books_.AccountDict;
    if (rules_.whole_funds) {
      accounting::apply_fill_funds(a, charges, sums);
      // Funds a broker's answers load: an answer delivered before these fills but merged after
      // them counts them again on top of it.
      auto& held = books_.funds_order.counted;
      held.insert(held.end(), counted.begin(), counted.end());
    } else {
      accounting::apply_fill_figures(a, charges, sums);
    }
    funds = AccountEvent{a};
    ledger::AccountStamp& stamp = a.stamp ? *a.stamp : a.stamp.emplace();
    if (stamp.local_timestamp < receipt) stamp.local_timestamp = receipt;
    break;
  }
  if (funds) {
    for (const std::string& id : unvalued)
      desk_.log(core::now_str() + " -持仓明细的合约" + id + "无合约信息,未计入资金\n", true);
    desk_.push(std::move(*funds));
  }
  desk_.query("ReqQryTradingAccount", "");
  TradesEvent e;
  {
    std::lock_guard lk(books_.data_lock);
    for (const TradeRecord& t : trades)
      if (const TradeRecord* r = books_.TradeDict.find(t.trade_id)) e.trade.set(t.trade_id, *r);
    if (!order_id.empty()) books_.order_trade.erase(order_id);
  }
  // Pushed outside the lock, as the kernel's calls are made.
  desk_.push(std::move(e));
  desk_.save_trades();
}

}  // namespace velmora::korvane::trader::fills
