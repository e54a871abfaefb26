// The live trading session as Python reaches it: the constructor, the CTP API
// wrappers, the router and the callbacks, supervision and the snapshot, and
// the session's attributes. The roster makes each operation from its signature
// line; these files give the line, the help text and the implementation.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>

#include "bindings/korvane/roster.h"
#include "korvane/kernel/callback_message.h"
#include "korvane/kernel/record_copy.h"

namespace velmora::korvane::trader {
class TraderApi;
}
namespace velmora::korvane::kernel {
class UserLock;
}

namespace velmora::bindings {

// The constructor's implementation, for the roster's __init__ of TraderApi; it
// reads the broker presets of module m as they stand at each call.
nanobind::object trader_init_impl(nanobind::handle m);
// The operations of the trading session (its frame: construction, wrappers,
// callbacks, supervision) on the roster's TraderApi class.
void bind_trader_session(const SessionClass& c);
void bind_trader_callbacks(const SessionClass& c);
// The request engine's operations.
void bind_trader_requests(const SessionClass& c);
// The rate lookups and the money operations (fees, margins, frozen amounts, order risk).
void bind_trader_rates(const SessionClass& c);
void bind_trader_money(const SessionClass& c);
// The record lookups, the sorts and the save thread.
void bind_trader_lookups(const SessionClass& c);
// A callback handed to a router from Python, read at once (trader_callbacks.cpp): the records
// copied (a CTP record or None, else TypeError), the context map read as named values (a value of
// another kind as its text; None gives an empty map).
struct CallbackArgs {
  velmora::korvane::kernel::RecordCopy rsp, prspinfo;
  std::optional<int> nRequestID;
  std::optional<bool> bIsLast;
  std::string reqfunc;
  velmora::korvane::kernel::CallbackContext kw;
};
velmora::korvane::kernel::RecordCopy record_from_python(nanobind::handle h);
CallbackArgs callback_args(nanobind::handle rsp, nanobind::handle prspinfo,
                           nanobind::handle nRequestID, nanobind::handle bIsLast,
                           nanobind::handle reqfunc, nanobind::handle kw);
// Quotes and funds: the queries, the spread quote, the quote thread.
void bind_trader_quotes(const SessionClass& c);
// The instrument table and the option chains.
void bind_trader_instruments(const SessionClass& c);
// The position records and their cache.
void bind_trader_positions(const SessionClass& c);
// The one volume-zero rule over a tick dict, in place; both sessions' _volume_zero.
nanobind::object volume_zero_dict(nanobind::handle quote);
// The market-data session (md_session.cpp): its constructor's implementation,
// and its operations and attributes.
nanobind::object md_init_impl(nanobind::handle m);
void bind_md_session(const SessionClass& c);
// The backtest's two classes.
nanobind::object trader_backtest_init_impl();
void bind_trader_backtest(const SessionClass& c);
// The backtest's positions, combinations, rates, fees and frozen amounts.
void bind_backtest_positions(const SessionClass& c);
// The backtest's record lookups, order-risk counters, sorts and callback router; its quote
// snapshot and instrument queries.
void bind_backtest_lookups(const SessionClass& c);
void bind_backtest_information(const SessionClass& c);
// The backtest's trade-return consumer: backtest_trades.cpp.
void bind_backtest_trades(const SessionClass& c);
nanobind::object md_backtest_init_impl();
void bind_md_backtest(const SessionClass& c);
// The two price tests.
void bind_trader_prices(const SessionClass& c);
// Order entry: placing and cancelling orders.
void bind_trader_orders(const SessionClass& c);
// Spread positions from legs, exchange combination requests and comb-leg queries.
void bind_trader_combinations(const SessionClass& c);
// The table forms: the two position variants and the detail-table revaluation.
void bind_trader_tables(const SessionClass& c);
// The table forms of the fee, frozen-amount, order-risk and record-lookup operations.
void bind_trader_money_tables(const SessionClass& c);
// The types of the session's threads and of its data_lock; the attributes themselves (copies of
// the books, the channels, the threads) are served by trader_attribute_slots().
void bind_trader_attributes(nanobind::module_& m);
// The attribute slots of the three classes with a table of attributes, given as each is made.
const PyType_Slot* trader_attribute_slots();
const PyType_Slot* md_attribute_slots();
const PyType_Slot* trader_backtest_attribute_slots();
// The type of api.data_lock, and the session's lock as that type (data_lock.cpp).
void bind_data_lock(nanobind::module_& m);
nanobind::object data_lock(velmora::korvane::kernel::UserLock& lock, nanobind::handle self);

}  // namespace velmora::bindings
