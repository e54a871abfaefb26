// The backtest's copies of the live query sender, query-answer consumer and order-return consumer
// as Python reaches them: what the three keep; and its own sendreq, order entry, funds and
// spread quote.
#pragma once

#include <map>
#include <string>

#include "bindings/korvane/attribute_slots.h"
#include "bindings/korvane/roster.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"

namespace velmora::bindings {

void bind_backtest_requests(const SessionClass& c);
// `_ReqID`, `_FrontID`, `_SessionID`, `progresss` and `_CancelOrderDict`, each a fresh copy.
void add_backtest_request_getters(
    std::map<std::string, AttrGetter<korvane::backtest::TraderBackTestApi>>& t);

}  // namespace velmora::bindings
