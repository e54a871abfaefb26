// One position record computed afresh for a live session (the session's `_get_position`): the
// computation of accounting/position_compute.h over the session's ledger, its live rates (which
// may ask the front when block is true, never while data_lock is held) and its quote book.
#pragma once

#include <string>

#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/ledger/position_record.h"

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
