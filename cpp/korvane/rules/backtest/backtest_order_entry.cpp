/*
 * Runs an order through its checks in a fixed sequence, stopping at the first refusal, and hands
 * it to a port once priced; insert_order supplies the filling port and unwraps the result.
 */
#include "korvane/rules/backtest/backtest_order_entry.h"

#include <utility>

#include "korvane/rules/backtest/order_checks.h"
#include "korvane/rules/entry/order_limits.h"

namespace velmora::korvane::backtest {

entry::EntryOutcome enter_order(ledger::Ledger& books, accounting::RateSource& rates,
                                OrderCounters& counters, const entry::OrderTicket& t,
                                const accounting::QuoteLookup& quotes, entry::OrderPort& port) {
  const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(t.InstrumentID);
  if (!ins) return entry::unknown_instrument(t.InstrumentID);
  // Counted ahead of the checks, so a refused order uses up its numbers too, and the fill port's
  // numbers_of reads the counters already advanced.
  count_order(counters);
  if (entry::Verdict refused = check_side_and_exchange(books, t, *ins)) return std::move(*refused);
  OrderPrice priced = order_price(books, t, quotes);
  if (priced.refusal) return std::move(*priced.refusal);
  if (entry::Verdict refused = check_order(books, rates, t, priced.price))
    return std::move(*refused);
  return port.place(t, priced.price);
}

OrderOutcome insert_order(ledger::Ledger& books, accounting::RateSource& rates,
                          OrderCounters& counters, BacktestDays& days, const BacktestOrder& order,
                          const accounting::QuoteLookup& quotes) {
  BacktestFillPort port(books, rates, counters, days, order);
  entry::EntryOutcome out = enter_order(books, rates, counters, order.ticket, quotes, port);
  if (auto* refused = std::get_if<entry::Refusal>(&out)) return std::move(*refused);
  // No refusal means that place() ran, and it sets fill, so the optional holds a value here.
  return std::move(*port.fill);
}

}  // namespace velmora::korvane::backtest
