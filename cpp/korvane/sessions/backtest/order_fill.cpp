// A backtest order through the session: checked and handed to the backtest's order port, its
// immediate fill into the books (rules/backtest/backtest_order_entry.h), under data_lock; then
// what it filled told to the user (the position, the funds, the order and the trade on
// "rtn_queue"), its chart point handed to the engine when it draws, and the save thread
// signalled. A refusal is the order's answer: its message, not logged, not pushed. Once the
// backtest has been ended (its save thread stopped) every order is refused.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "core/gil.h"
#include "core/record_py.h"
#include "core/text.h"
#include "korvane/sessions/backtest/backtest_operations.h"
#include "korvane/sessions/backtest/order_request.h"
#include "korvane/sessions/backtest/quote_snapshot.h"
#include "korvane/rules/backtest/spread_price.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/channels.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/accounting/book_copies.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// {key: record, "return": True} of one book entry.
template <class R>
linkwell::NativePtr entry_event(const char* kind, std::string key, R record) {
  return kernel::message([kind, key = std::move(key), r = std::move(record)] {
    nb::dict book;
    book[nb::str(key.data(), key.size())] = kernel::to_python(r);
    return nb::object(kernel::event(kind, book));
  });
}

}  // namespace

OrderResult TraderBackTestApi::insert_order(const BacktestOrder& order,
                                            const std::function<std::string()>& request_text) {
  quote_order_instruments(*this, order.ticket.InstrumentID);
  OrderOutcome out;
  {
    std::lock_guard lk(ledger.data_lock);
    if (books_closed) {
      // The backtest was ended: its save thread would never write the order.
      out = entry::order_refusal(":回测已结束,不再接受报单");
    } else {
      out = backtest::insert_order(ledger, rates, counters, days, order,
                                   trader::accounting::book_quotes(ledger));
    }
    if (auto* fill = std::get_if<Fill>(&out)) result_data.push_back(fill->row);
  }
  if (auto* refused = std::get_if<entry::Refusal>(&out))
    return refused->message(core::now_str(), refused->shows_request() ? request_text() : "");
  Fill& f = std::get<Fill>(out);
  std::optional<kernel::Delivery::Targets> to;
  with_gil([&] {
    to = targets();
    chart(f.chart);
  });
  push(*to, kernel::Payload::Event, entry_event("pos", order.ticket.InstrumentID, f.position));
  push(*to, kernel::Payload::Event, kernel::message([funds = f.funds] {
    return nb::object(kernel::event("account", core::to_dict(funds)));
  }));
  push(*to, kernel::Payload::Event, entry_event("order", f.order.order_id, f.order));
  push(*to, kernel::Payload::Event, entry_event("trade", f.trade.trade_id, f.trade));
  kernel::put_text(save_data_queue, "trade");
  kernel::put_text(save_data_queue, "order");
  return std::move(f.order);
}

namespace {

// The answer of an order: its message, or {order_id: the order}. GIL held.
nb::object order_answer(const OrderResult& r) {
  if (auto* text = std::get_if<std::string>(&r)) return nb::str(text->data(), text->size());
  const ledger::OrderRecord& o = std::get<ledger::OrderRecord>(r);
  nb::dict d;
  d[nb::str(o.order_id.data(), o.order_id.size())] = kernel::to_python(o);
  return d;
}

}  // namespace

nb::object insert_order_of(TraderBackTestApi& s, nb::handle request) {
  request[nb::str("wait_return")] = true;
  const BacktestOrder order = read_order(request);
  OrderResult r;
  {
    core::GilUnlocked unlocked;
    r = s.insert_order(
        order, [&] { return with_gil([&] { return nb::cast<std::string>(nb::repr(request)); }); });
  }
  return order_answer(r);
}

namespace {

// The spread quote of two stored quotes; KeyError for a leg without one.
BacktestSpreadQuote stored_spread(TraderBackTestApi& s, const std::string& leg1,
                                  const std::string& leg2) {
  std::lock_guard lk(s.ledger.data_lock);
  const ledger::QuoteRecord* q1 = s.ledger.Quote.find(leg1);
  if (!q1) throw nb::key_error(leg1.c_str());
  const ledger::QuoteRecord* q2 = s.ledger.Quote.find(leg2);
  if (!q2) throw nb::key_error(leg2.c_str());
  return spread_price(*q1, *q2);
}

std::string text_arg(const OpCall& c, std::size_t i) {
  std::string out;
  core::read_value(c.args.at(i), out, "InstrumentID");
  return out;
}

VELMORA_BACKTEST_OPERATION("insert_order", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  nb::gil_scoped_acquire gil;
  nb::handle request = c.objects.at(0).ptr();
  nb::object answer = insert_order_of(s, request);
  c.request.set("wait_return", true);
  return kernel::reply_python(std::move(answer));
});

VELMORA_BACKTEST_OPERATION("spread_price", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return reply(stored_spread(s, text_arg(c, 0), text_arg(c, 1)));
});

// The live trader's names that have nothing to do in a backtest: its funds are the backtest's
// own; its quotes are those replayed; its orders fill as they come, with nothing left to cancel.
VELMORA_BACKTEST_OPERATION("get_account_ctp", [](TraderBackTestApi& s, OpCall&) -> OpResult {
  std::lock_guard lk(s.ledger.data_lock);
  return reply(s.ledger.AccountDict);
});

VELMORA_BACKTEST_OPERATION("get_market_data", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  std::string id;
  {
    nb::gil_scoped_acquire gil;
    nb::object v = c.objects.at(0).get().attr("get")("InstrumentID");
    // Text UTF-8 cannot carry stays escaped: no instrument's id, so no quote.
    if (!v.is_none()) id = core::text_form(v);
  }
  std::lock_guard lk(s.ledger.data_lock);
  const ledger::QuoteRecord* q = s.ledger.Quote.find(id);
  return q ? reply(*q) : OpResult{};
});

VELMORA_BACKTEST_OPERATION("cancel_order", [](TraderBackTestApi&, OpCall&) -> OpResult {
  return reply(core::now_str() + " -撤单:回测中报单即时全部成交,没有可撤的报单\n");
});

}  // namespace

}  // namespace velmora::korvane::backtest
