// One position record computed afresh for a live session (the session's `_get_position`): its
// terms through the session's rate lookups (which may ask the front when block is true), taken
// before data_lock, never while holding it; then the frozen close volumes, and the sums over the
// session's books and quotes under data_lock. Nothing is cached here.
#pragma once

#include <string>

#include "korvane/trader/accounting/position_terms.h"
#include "korvane/trader/ledger/position_record.h"

namespace velmora::korvane::trader {

class TraderApi;

// The terms of a position (its kind, contract size and rates), as compute_position takes them;
// a spread id is valued as c says. Throws as compute_position does; never call it holding
// data_lock.
accounting::PositionTerms position_terms_of(
    TraderApi& s, const std::string& InstrumentID, bool block,
    accounting::SpreadClass c = accounting::SpreadClass::Comb);

// Throws accounting::UnknownInstrument for an id (or spread leg) the instrument book does not
// hold and std::invalid_argument for a malformed spread id, before any rate lookup.
ledger::PositionRecord compute_position(TraderApi& s, const std::string& InstrumentID, bool block);

}  // namespace velmora::korvane::trader
