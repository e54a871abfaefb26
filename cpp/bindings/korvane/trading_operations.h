// The operations both trading classes (TraderApi, TraderBackTestApi) serve alike: one row each,
// with the signature line and the help text Python shows on either class. A class binds such an
// operation only through its row (SessionClass::def_trading), giving its own implementation;
// where the two classes share the implementation too, bind_trading_alike binds it for both. A
// row's name off a class's list of operations takes its place after the listed ones.
//
// An operation whose signature or help text differs between the classes is not alike: each
// class binds it with its own line (SessionClass::def).
#pragma once

#include <nanobind/nanobind.h>

#include <span>
#include <string_view>

#include "bindings/korvane/roster.h"

namespace velmora::bindings {

struct TradingOperation {
  const char* name;
  const char* params;  // the signature after the qualified name
  const char* help;    // nullptr: none
};

// Every row, in the table's order.
std::span<const TradingOperation> trading_operations();

// The row of `name`; null for a name the table does not hold.
const TradingOperation* trading_operation(std::string_view name);

// Whether class `cls` serves the table (TraderApi, TraderBackTestApi).
bool serves_trading_operations(std::string_view cls);

// The rows whose implementation is the same on both classes, bound on the class of Session.
template <class Session>
void bind_trading_alike(const SessionClass& c);

// The two table sorts (trader_lookups.cpp): polars' own, on a table the caller hands in; the
// first argument, the session, is not read. A column name UTF-8 cannot carry, which no table's
// column has, is refused naming the parameter (ValueError).
nanobind::object sort_by_datetime(nanobind::handle, nanobind::handle df, nanobind::handle date_col,
                                  nanobind::handle time_col);
nanobind::object sort_by_date(nanobind::handle, nanobind::handle df, nanobind::handle date_col);

}  // namespace velmora::bindings
