// The operations a backtest serves on its request channel, by name: its table over the kernel's
// dispatcher frame (kernel/operation_table.h). Orders come on the same channel and are answered
// on "ans_queue" like every request. A name the table does not hold gets no answer. A row reads
// the keys it names, each required, or (kWholeRequest) hands the operation the whole request as
// a dict of its own. The rows the live session serves alike are the kernel's trading rows
// (kernel::trading_rows()); the table holds them beside its own. The C++ function of a row is
// registered beside the function the session's Python method calls too:
//
//   VELMORA_BACKTEST_OPERATION("get_position", [](TraderBackTestApi& s, OpCall& c) { ... });
//
// The function runs without the GIL (kernel/served_call.h).
#pragma once

#include "core/export.h"
#include "korvane/kernel/operation_table.h"
#include "korvane/kernel/served_call.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

using kernel::OpCall;
using kernel::OpResult;
using kernel::reply;

using BacktestOperations = kernel::OperationTable<TraderBackTestApi>;

// The key of a row whose operation takes the whole request: OpCall::objects holds one dict with
// the request's text keys and their values, in its order.
inline constexpr const char* kWholeRequest = "*";

// The table, built on first use; its functions are filled in by the registrations, at load.
VELMORA_API BacktestOperations& operations();

}  // namespace velmora::korvane::backtest

// Registers the function (the rest of the arguments) as the operation `name` of the backtest's
// table, at load time.
#define VELMORA_BACKTEST_OPERATION(name, ...)                                            \
  VELMORA_REGISTER_OPERATION(::velmora::korvane::backtest::operations(), Requests, name, \
                             __VA_ARGS__)
