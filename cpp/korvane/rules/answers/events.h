// The events the answer handlers push to the user, as typed payloads. Each
// reaches the user as {kind: payload, "return": True}; the session makes the
// Python form when the event is taken.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::trader::answers {

struct PositionsEvent {  // "pos"
  ledger::PositionBook pos;
};
struct AccountEvent {  // "account"
  ledger::AccountRecord account;
};
// The orders and trades events carry the records themselves, or, for a whole book, shares of
// its records (shared: made without copying them); each shows as the dict of its records.
struct OrdersEvent {  // "order"
  ledger::OrderedMap<ledger::OrderRecord> order;
  ledger::KeyedShares<ledger::OrderRecord> shared;
};
struct TradesEvent {  // "trade"
  ledger::OrderedMap<ledger::TradeRecord> trade;
  ledger::KeyedShares<ledger::TradeRecord> shared;
};
struct InstrumentsEvent {  // "instruments": the set of ids
  std::vector<std::string> instruments;
};
struct InitErrorEvent {  // "init_error": why the start-up stopped
  std::string init_error;
};
using Event = std::variant<PositionsEvent, AccountEvent, OrdersEvent, TradesEvent, InstrumentsEvent,
                           InitErrorEvent>;

// Copies of the cached positions for a "pos" event: all of them, or those of
// the given ids that the cache holds. None when there is nothing to push.
// Takes data_lock.
std::optional<Event> position_event(const ledger::Ledger& books,
                                    const std::vector<std::string>* ids = nullptr);

}  // namespace velmora::korvane::trader::answers
