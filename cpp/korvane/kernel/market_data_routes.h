// The route table of the market-data sessions, live and backtest alike: data goes on
// "rtn_queue" with a true rtn, on "ans_queue" otherwise, as it is; a missing key drops it
// without notice. There is no quote or order-answer route.
#pragma once

#include "korvane/kernel/delivery.h"

namespace velmora::korvane::kernel {

inline constexpr Routes kMarketDataRoutes{.event = {"rtn_queue"},
                                          .quote = {},
                                          .order = {},
                                          .answer = {"ans_queue"},
                                          .any_true_rtn = true,
                                          .order_rtn = nullptr,
                                          .quote_keys = {},
                                          .handover = Handover::AsIs};

}  // namespace velmora::korvane::kernel
