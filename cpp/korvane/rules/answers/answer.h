// One query answer as the answer consumer hands it to the handler of its
// callback, and the handlers: each applies its answer to the ledger and hands
// what follows from it to the outbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/named_values.h"
#include "korvane/rules/answers/outbox.h"
#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::answers {

using ledger::BookFiles;

struct Answer {
  const BookFiles& files;
  std::optional<int> nRequestID;
  bool bIsLast = false;
  std::string reqoper;
  // The callback's context (reqfunc and reqoper), in its order.
  core::NamedValues context;
  // The response information the answer note will carry; a handler may mark
  // the answer failed for the caller that waits for it.
  std::optional<RspInfo> note_info;
  // The answer's record, of the type the consumer found it to be.
  const void* record = nullptr;
  const std::type_info* record_type = nullptr;
  // The router's count of the callback: the order the front delivered it in, among the answers
  // and the returns (0: not counted).
  std::uint64_t seq = 0;

  // The answer's record, or null when it carried none (or one of another type).
  template <class R>
  const R* rsp() const {
    return record_type && *record_type == typeid(R) ? static_cast<const R*>(record) : nullptr;
  }
};

using Handler = void (*)(ledger::Ledger& books, Outbox& out, Answer& a);

// The handler of a callback's answers; null for callbacks whose answers
// change no book (only their note follows).
Handler handler_of(std::string_view reqfunc);

// The handlers, one per kind of answer; each runs on the consumer's thread.
void on_authenticate(ledger::Ledger& books, Outbox& out, Answer& a);
void on_user_login(ledger::Ledger& books, Outbox& out, Answer& a);
void on_settlement_info(ledger::Ledger& books, Outbox& out, Answer& a);
void on_settlement_confirm(ledger::Ledger& books, Outbox& out, Answer& a);
void on_instrument(ledger::Ledger& books, Outbox& out, Answer& a);
void on_classified_instrument(ledger::Ledger& books, Outbox& out, Answer& a);
void on_trading_account(ledger::Ledger& books, Outbox& out, Answer& a);
void on_position_detail(ledger::Ledger& books, Outbox& out, Answer& a);
void on_investor_position(ledger::Ledger& books, Outbox& out, Answer& a);
void on_combine_detail(ledger::Ledger& books, Outbox& out, Answer& a);
void on_depth_market_data(ledger::Ledger& books, Outbox& out, Answer& a);
void on_order(ledger::Ledger& books, Outbox& out, Answer& a);
void on_trade(ledger::Ledger& books, Outbox& out, Answer& a);
void on_margin_rate(ledger::Ledger& books, Outbox& out, Answer& a);
void on_commission_rate(ledger::Ledger& books, Outbox& out, Answer& a);
void on_option_trade_cost(ledger::Ledger& books, Outbox& out, Answer& a);
void on_option_comm_rate(ledger::Ledger& books, Outbox& out, Answer& a);
void on_comb_leg(ledger::Ledger& books, Outbox& out, Answer& a);

// The instrument step of the start-up, run after each settlement confirmation.
void instrument_step(ledger::Ledger& books, Outbox& out, const BookFiles& files);

// Rebuilds the order table from the order book; the caller holds data_lock, and writes order.csv
// with what this returns once it has let data_lock go.
ledger::PendingWrite rebuild_orders(ledger::Ledger& books, const BookFiles& files);

// Tells the user that start-up loading stopped: a printed log line and an
// event {"init_error": text, "return": True}; the next connection retries.
void report_stalled_startup(Outbox& out, const std::string& what);
// Its line.
std::string stalled_startup_line(const std::string& what);
// The line of a start-up whose own funds query went unanswered in time: its answer, should it still
// come on that connection, completes the start-up.
std::string unanswered_startup_line(const std::string& what);

// A step of the start-up that loads a book (or, the settlement confirmation, lets the loads
// begin). Each is sent once more when it fails; a step that stalls is one the session cannot
// trade without: when it fails again, the start-up stops short of the login and says so, where
// the others are given up, the user told what was not loaded and how to load it.
struct StartupLoad {
  std::string_view reqfuncname;
  bool stalls = false;
  // A book that each connection empties and loads anew: a lost connection's answer loads none of
  // it.
  bool per_connection = false;
  // What is missing, for a step that does not stall: with its book empty, and with its book
  // holding the records of an answer cut short.
  const char* not_loaded = "";
  const char* partly_loaded = "";
  // The book it loads, as the lines name it, for a step that does not stall.
  const char* book = "";
  // Its records are moved by fills and combinations, which an older answer would set back.
  bool moved_by_fills = false;
  // What the line of a step given up adds after the call that loads the book: what that call
  // leaves as it is, and what the session loads again itself.
  const char* after_load = "";
  // Such a book is set back row by row (each instrument's positions, moved by its own fills), or
  // whole (the combination details, whose legs hang together, moved by fills and actions on
  // combinations).
  bool by_rows() const;
  // How the second try is named: "再次查询" of a query, "再次发送" of the confirmation.
  std::string again() const;
  // What the line and the init_error event say when the second try failed too (what: which
  // request failed, and why; partly: the book holds records of an answer cut short), with the
  // call that loads the book.
  std::string given_up(const std::string& what, bool partly = false) const;
  // The line of a step given up whose query's answer came after all and loaded the book (reqoper:
  // the query as the lines name it; n: its request number): no call is needed.
  std::string loaded_after_all(const std::string& reqoper, int n) const;
  // The line of a step given up whose query's answer came after all, but after a fill or an
  // action on a combination moved its book: it loaded nothing, and the session asks the book again
  // itself (again: what it asks).
  std::string older_than_fills(const std::string& reqoper, const std::string& again, int n) const;
  // The same, of a book set back row by row: the answer loaded all but the rows of `ids`, traded
  // since, which the session asks again (asked: the numbers of those queries).
  std::string rows_older_than_fills(const std::string& reqoper,
                                    const std::vector<std::string>& ids,
                                    const std::vector<int>& asked, int n) const;
  // How the user loads the book: ";可发送不带过滤条件的…查询(api.sendreq(…))载入".
  std::string how_to_load() const;
};
// The step of that request, or null for a request that loads no book.
const StartupLoad* startup_load(std::string_view reqfuncname);

}  // namespace velmora::korvane::trader::answers
