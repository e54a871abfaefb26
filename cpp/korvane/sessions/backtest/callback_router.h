// The backtest's router of trading-API callbacks: one message per callback, put on the internal
// channel its name chooses. A backtest runs no trading API, so nothing of its own calls it; code
// that feeds a backtest callbacks may. Of the three channels only the idle answer consumer reads
// one; what is put on the other two stays there.
#pragma once

#include <optional>
#include <string>

#include "korvane/kernel/callback_message.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

// The order returns and their errors and the instrument-status returns go on OnRtnOrderqueue,
// the trade returns on OnRtnTradequeue, every other name (answers, the insert and cancel
// answers, the combination callbacks) on sendOnRspqueue. Names compare exactly.
void to_dict(TraderBackTestApi& s, kernel::RecordCopy rsp, kernel::RecordCopy prspinfo,
             std::optional<int> nRequestID, std::optional<bool> bIsLast, const std::string& reqfunc,
             kernel::CallbackContext kw);

}  // namespace velmora::korvane::backtest
