/*
 * Applies order returns and refusals to the order book and words the log lines about them. A
 * return is first weighed against what the book holds, or held before a connection emptied it, and
 * an older one is turned away. An accepted one is written over the record or entered as new, and
 * if it reports fills the order's trades are attached from the trade book. After a reload, the
 * orders that did not come back are taken out of the book. No function here takes a lock.
 */
#include "korvane/rules/orders/order_returns.h"

#include <string>
#include <type_traits>
#include <utility>

#include "core/repr.h"
#include "ctp/constants.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/orders/trade_lookups.h"

namespace velmora::korvane::trader::orders {

namespace {

// Copies every field of `from` into the field of the same name and type of `to`.
template <class From, class To>
void copy_same_fields(const From& from, To& to) {
  core::for_each_field(from, [&](const char* name, const auto& value) {
    using V = std::decay_t<decltype(value)>;
    core::for_each_field_mut(to, [&](const char* own, auto& field) {
      using F = std::decay_t<decltype(field)>;
      // The type test has to be made at compile time: the inner lambda is instantiated for each
      // pairing of field types, and the assignment must not be compiled for those that differ.
      if constexpr (std::is_same_v<F, V>) {
        if (std::string_view(own) == name) {
          field = value;
          return true;
        }
      }
      return false;
    });
  });
}

}  // namespace

// Reduces the record to the two values the test needs, so that a booked record and the progress
// kept from an emptied book follow one rule.
bool behind_book(const ledger::OrderRecord& held, const ctp::CThostFtdcOrderField& rtn) {
  return behind_book(ledger::Ledger::OrderProgress{held.OrderStatus, held.VolumeTraded}, rtn);
}

bool behind_book(const ledger::Ledger::OrderProgress& held, const ctp::CThostFtdcOrderField& rtn) {
  // With 5 lots held as traded, a return of 3 is older. An equal or higher volume proves nothing
  // yet, so the statuses decide below.
  if (rtn.VolumeTraded < held.VolumeTraded) return true;
  // Not yet acknowledged is where every order starts: once past it, an order never goes back.
  if (rtn.OrderStatus == ctp::THOST_FTDC_OST_Unknown &&
      held.OrderStatus != ctp::THOST_FTDC_OST_Unknown)
    return true;
  // At equal volume, a late return that shows a cancelled order as still queueing is older, while
  // a finished return over a finished record is let through.
  return accounting::is_finished_status(held.OrderStatus) &&
         !accounting::is_finished_status(rtn.OrderStatus);
}

BookedReturn book_order_return(ledger::OrderBook& book, const ctp::CThostFtdcOrderField& rtn,
                               const std::string& FrontID, const std::string& SessionID,
                               bool loaded_since) {
  BookedReturn out;
  out.order_id = ledger::order_key(rtn);
  if (const ledger::OrderRecord* held = book.find(out.order_id)) {
    if (loaded_since || behind_book(*held, rtn)) {
      out.stale = true;
      return out;
    }
    // Assigning through the base type replaces the exchange's fields alone; replacing the whole
    // record would lose the key, trades and fill price kept beside them.
    book.update(out.order_id,
                [&](ledger::OrderRecord& r) { static_cast<ctp::CThostFtdcOrderField&>(r) = rtn; });
    return out;
  }
  ledger::OrderRecord r{};
  static_cast<ctp::CThostFtdcOrderField&>(r) = rtn;
  r.order_id = out.order_id;
  book.set(out.order_id, std::move(r));
  // Either id differing is enough: front 1 and session 7 are external to a login with front 1 and
  // session 8.
  out.external =
      std::to_string(rtn.FrontID) != FrontID || std::to_string(rtn.SessionID) != SessionID;
  return out;
}

BookedReturn take_order_return(ledger::Ledger& books, const ctp::CThostFtdcOrderField& rtn,
                               const std::string& FrontID, const std::string& SessionID,
                               bool loaded_since) {
  std::string order_id = ledger::order_key(rtn);
  // This test has to come before the booking, which would find no record to compare with and enter
  // the old return as a new order. If the emptied book held 5 lots traded and the return says 3,
  // it stops here.
  if (!books.OrderDict.contains(order_id)) {
    auto was = books.orders_as_held.find(order_id);
    if (was != books.orders_as_held.end() && behind_book(was->second, rtn))
      return {.order_id = std::move(order_id), .stale = true, .behind_emptied = true};
  }
  BookedReturn booked = book_order_return(books.OrderDict, rtn, FrontID, SessionID, loaded_since);
  // An order of an earlier login of the session (a connection lost since) is its own all the same.
  if (booked.external &&
      books.logins.contains(std::to_string(rtn.FrontID) + "_" + std::to_string(rtn.SessionID)))
    booked.external = false;
  // The trades are attached after the booking because they count as complete only when their
  // volumes add up to the VolumeTraded just written. A stale return has changed nothing, so it is
  // skipped.
  if (!booked.stale && rtn.VolumeTraded > 0)
    books.OrderDict.update(booked.order_id,
                           [&](ledger::OrderRecord& o) { attach_trades(books, o); });
  return booked;
}

std::string error_return_text(std::string_view reqfunc, const std::string& ErrorMsg,
                              const std::string& record_text) {
  if (reqfunc == "OnErrRtnOrderInsert")
    return " -OnErrRtnOrderInsert报单失败,错误信息:" + ErrorMsg + ",委托单信息:" + record_text;
  if (reqfunc == "OnErrRtnOrderAction")
    return " -OnErrRtnOrderAction撤单失败,错误信息:" + ErrorMsg + ",委托单信息:" + record_text;
  return " -OnErrRtnCombActionInsert申请组合失败,错误信息:" + ErrorMsg + ",组合信息:" + record_text;
}

// The two queueing statuses, "1" and "3", give false, so a partial fill whose rest is still
// working asks for no new query.
bool status_asks_requery(char s) {
  return s == ctp::THOST_FTDC_OST_Unknown || s == ctp::THOST_FTDC_OST_AllTraded ||
         s == ctp::THOST_FTDC_OST_PartTradedNotQueueing ||
         s == ctp::THOST_FTDC_OST_NoTradeNotQueueing || s == ctp::THOST_FTDC_OST_Canceled;
}

std::string order_word(const std::string& CombOffsetFlag, char Direction) {
  const bool buy = Direction == ctp::THOST_FTDC_D_Buy;
  if (CombOffsetFlag == std::string(1, ctp::THOST_FTDC_OF_Open)) return buy ? "开多" : "开空";
  // Closing crosses the sides: a buy ends a short position and a sell ends a long one.
  return buy ? "平空" : "平多";
}

std::string external_order_text(const ledger::OrderRecord& o, const std::string& FrontID,
                                const std::string& SessionID) {
  return " -监测到外部下单,合约" + o.InstrumentID +
         ",方向:" + order_word(o.CombOffsetFlag, o.Direction) +
         ",数量:" + std::to_string(o.VolumeTotalOriginal) +
         ",价格:" + core::repr_value(o.LimitPrice) + ",状态:" + o.StatusMsg +
         ",order_id:" + o.order_id + ",本端-FrontID:" + FrontID + "-SessionID:" + SessionID;
}

std::string not_reloaded_text(const ledger::OrderRecord& o) {
  return " -委托单" + o.order_id + "重连后未载回:交易所的委托单中没有它,已移出委托单簿,合约" +
         o.InstrumentID + ",最后状态:" + std::string(1, o.OrderStatus) +
         ",成交数量:" + std::to_string(o.VolumeTraded);
}

std::vector<ledger::OrderRecord> take_not_reloaded(ledger::Ledger& books,
                                                   std::uint64_t returns_booked) {
  std::vector<ledger::OrderRecord> unknown;
  for (ledger::OrderRecord& o : books.sent.take_settled(returns_booked)) {
    if (const ledger::OrderRecord* back = books.OrderDict.find(o.order_id)) {
      // The last record is copied out before the erase, since back points at the book's own
      // record.
      o = *back;
      books.OrderDict.erase(o.order_id);
    }
    // A finished order has left the book too, but its fate is known, so it is not returned.
    if (!accounting::is_finished_status(o.OrderStatus)) unknown.push_back(std::move(o));
  }
  return unknown;
}

void book_refused_insert(ledger::OrderBook& book, const std::string& order_id,
                         const ledger::OrderRecord& unbooked,
                         const ctp::CThostFtdcInputOrderField* refused,
                         const std::string& ErrorMsg) {
  auto mark = [&](ledger::OrderRecord& r) {
    // A refusal without the order's fields says only that the order is off.
    if (refused) copy_same_fields(*refused, r);
    // Status and text are set after the copy, so they stand whatever fields the refusal brought.
    r.StatusMsg = ErrorMsg;
    r.OrderStatus = ctp::THOST_FTDC_OST_Canceled;
  };
  if (book.contains(order_id)) {
    book.update(order_id, mark);
    return;
  }
  // The new record is a copy of unbooked, so the caller's stays unchanged; it gets its key before
  // it is stored, so that record and book agree on the id.
  ledger::OrderRecord r = unbooked;
  r.order_id = order_id;
  mark(r);
  book.set(order_id, std::move(r));
}

}  // namespace velmora::korvane::trader::orders
