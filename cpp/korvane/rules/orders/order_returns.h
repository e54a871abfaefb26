// Order returns and refused inserts as they change the order book. The order book is keyed by
// the one order-key form (ledger::order_key); the caller holds data_lock over each call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::orders {

struct BookedReturn {
  std::string order_id;
  // The order was new to the book and was entered by another session of the account.
  bool external = false;
  // The return was older than the book's record of the order and left it as it was.
  bool stale = false;
  // The book lacked the order, and the return was older than what the book held of it before a
  // connection emptied it (Ledger::orders_as_held): it was not entered.
  bool behind_emptied = false;
};

// An order only moves on at the exchange: its traded volume never goes down, an acknowledged
// order is never unacknowledged again and a finished order never works again. True when rtn would
// do any of these to the book's record held: rtn is older.
bool behind_book(const ledger::OrderRecord& held, const ctp::CThostFtdcOrderField& rtn);
bool behind_book(const ledger::Ledger::OrderProgress& held, const ctp::CThostFtdcOrderField& rtn);

// Enters the return as a new order, or writes its exchange fields over the book's record (the
// order key, its trades and fill price stay). FrontID and SessionID are the session's own, as
// text; an order of another front or session that the book does not hold yet is external. A
// return older than the book's record (behind_book, or loaded_since: the book has loaded the
// exchange's orders since the return came) leaves a held order as it is.
BookedReturn book_order_return(ledger::OrderBook& book, const ctp::CThostFtdcOrderField& rtn,
                               const std::string& FrontID, const std::string& SessionID,
                               bool loaded_since = false);

// The same, and when the return reports fills, the order's trades and fill price from the trade
// book: the trade returns may have booked the fills before this return raised VolumeTraded. An
// order keyed by any login of the session (books.logins) is not external. A return of an order
// the book lacks, older than what the book a connection emptied held of it, is stale too: an
// order finished there never shows working again while no load has brought it back.
BookedReturn take_order_return(ledger::Ledger& books, const ctp::CThostFtdcOrderField& rtn,
                               const std::string& FrontID, const std::string& SessionID,
                               bool loaded_since = false);

// The log line, after its time stamp, of an insert, a cancel or a combination request the
// exchange refused in a return (OnErrRtnOrderInsert, OnErrRtnOrderAction or any other name: a
// combination's): the broker's text and the returned record's text.
std::string error_return_text(std::string_view reqfunc, const std::string& ErrorMsg,
                              const std::string& record_text);

// The statuses after which funds and positions are queried again and the order-behaviour counters
// are logged: the order reached the exchange's book's end or left it ("a", "0", "2", "4", "5").
bool status_asks_requery(char OrderStatus);

// "开多", "开空", "平空" or "平多": what the order does to the position.
std::string order_word(const std::string& CombOffsetFlag, char Direction);

// The text of the line that reports an order another session entered (after the time stamp).
std::string external_order_text(const ledger::OrderRecord& o, const std::string& FrontID,
                                const std::string& SessionID);

// The line, after its time stamp, of an order the session had sent that the reload after a
// reconnection did not bring back: the exchange does not hold it, and the book holds it no more.
std::string not_reloaded_text(const ledger::OrderRecord& o);

// The orders a reload did not bring back whose lost connection's order-side returns are all booked
// (returns_booked: the count up to which they are; ledger::SentOrders). Each leaves the order book,
// where a return of that connection may have put it back. Returned, with the last record the
// session holds, are those whose fate it does not know: neither filled, cancelled nor refused.
std::vector<ledger::OrderRecord> take_not_reloaded(ledger::Ledger& books,
                                                   std::uint64_t returns_booked);

// A refused insert: the order under order_id is marked cancelled ("5") with the broker's text.
// The record the book lacks starts as `unbooked` (the record it would have been booked as, with
// the ids of the session that sent it: the refused request carries none); a refusal's fields that
// an order record has are then written over it, as over an existing one, which keeps its key,
// trades and fill price. A refusal that came without the request (refused null) changes the
// status and its text only.
void book_refused_insert(ledger::OrderBook& book, const std::string& order_id,
                         const ledger::OrderRecord& unbooked,
                         const ctp::CThostFtdcInputOrderField* refused,
                         const std::string& ErrorMsg);

}  // namespace velmora::korvane::trader::orders
