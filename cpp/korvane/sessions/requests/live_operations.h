// The operations the live trading session serves on its request channels, by name: its table
// over the kernel's dispatcher frame (kernel/operation_table.h). Each row says which keys of the
// request the operation reads (each required, in that order) and whether block=True is added;
// the C++ function that runs it is registered by the subsystem that builds it, with one line
// beside the function the session's Python method calls too:
//
//   VELMORA_OPERATION(Requests, "_get_trading_day", [](TraderApi& s, requests::OpCall&) {
//     return requests::reply(s.GetTradingDay());
//   });
//
// The function takes the session and the request's values and runs without the GIL (kernel/
// served_call.h). A name of the table with no function registered is not built in this version:
// its requests are answered "此版本尚未提供该功能:<name>"; a name the table does not hold is
// refused. The rows the backtest serves alike are the kernel's trading rows
// (kernel::trading_rows()); the table holds them beside its own.
#pragma once

#include "core/export.h"
#include "korvane/kernel/operation_table.h"
#include "korvane/kernel/served_call.h"

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::requests {

using kernel::Channel;
using kernel::OpCall;
using kernel::OpResult;
using kernel::reply;
using kernel::reply_python;
using kernel::ValueMessage;

using OpFunction = OpResult (*)(TraderApi&, OpCall&);
using Operations = kernel::OperationTable<TraderApi>;

// The table, built on first use; its rows are filled in only by the registrations, at load.
VELMORA_API Operations& operations();

}  // namespace velmora::korvane::trader::requests

// Registers the function (the rest of the arguments, commas and all) as the operation `name` of
// the channel (Requests or Orders) in the live trading session's table, at load time.
#define VELMORA_OPERATION(channel, name, ...)                                                   \
  VELMORA_REGISTER_OPERATION(::velmora::korvane::trader::requests::operations(), channel, name, \
                             __VA_ARGS__)
