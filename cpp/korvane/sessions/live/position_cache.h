// The live session's position cache (`_Position`): one record per instrument or spread id, made
// by a computation (position_compute.h) and merged into the cached record, which stays the
// cache's own. Callers get copies, taken under data_lock; the quote thread and the answer
// consumer change the cached record itself.
//
// Before an id is computed afresh the market-data side is asked for its quotes (a
// {"Subscribe": [...]} message on the session's subscription channel, when it has one) and a
// spread's legs have their rates looked up, so that the spread's legs are quoted and priced.
// Rate lookups and channel puts run without data_lock; the lock is held for each read of the
// cache and each merge into it.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader {

class TraderApi;

// The position of one id: the cached record unless ctp (recompute) is set or the cache has none,
// else computed afresh and merged. A copy either way. Throws as compute_position does, and for a
// leg of a spread id that the instrument book does not hold; a failure leaves the cache entry as
// it was.
ledger::PositionRecord get_position(TraderApi& s, const std::string& InstrumentID, bool block,
                                    bool ctp);

// The two steps of get_position on a cache miss, for a caller that takes the first as its own:
// the market-data side is asked for the id's quotes (a {"Subscribe": [...]} message), and a
// spread's legs have their rates looked up; then the id is computed afresh and merged into the
// cache, a copy of the cached record answered. Throw as get_position does.
void prepare_position(TraderApi& s, const std::string& id, bool block);
ledger::PositionRecord recompute_position(TraderApi& s, const std::string& id, bool block);

// A failure of one id in a full refresh, for a caller that goes on with the others.
using RefreshFailure = std::function<void(const std::string& id, const std::exception& e)>;

// The whole cache, a copy. Unless ctp is set, a cache that holds records is answered as it is.
// Otherwise, with no position detail at all, the cache is emptied; with details, every
// instrument of the broker's positions is computed afresh and merged (ids that left the broker's
// positions keep their last records). Without on_failure the first failure ends the refresh;
// the ids merged before it stay merged.
ledger::PositionBook get_positions(TraderApi& s, bool block, bool ctp,
                                   const RefreshFailure& on_failure = {});

}  // namespace velmora::korvane::trader
