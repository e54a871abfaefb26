// The order port: the one way an order that passed its checks leaves for its venue, the last
// step of insert_order in both trading classes. The live session's port sends it through the
// request engine and the order sender to the front and answers once the sender has; the
// backtest's port fills it at once, whole, at its price, into the backtest's books.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::entry {

// What a port answers: the order as placed (its id and the record the book holds of it), or the
// text the caller is answered with when it was not (the port has written its line already).
struct PortAnswer {
  std::string order_id;
  std::optional<ledger::OrderRecord> order;
  std::string text;
};

class OrderPort {
 public:
  // t: the order as its checks passed it; price: the price they counted it at, at which a venue
  // that fills at once fills it (NaN for a market order the exchange prices). The live port sends
  // the request as the caller's dict holds it.
  virtual PortAnswer place(const OrderTicket& t, double price) = 0;

 protected:
  ~OrderPort() = default;
};

// An order entry's outcome: the checks' refusal, which the caller writes out, or the port's
// answer.
using EntryOutcome = std::variant<Refusal, PortAnswer>;

}  // namespace velmora::korvane::trader::entry
