// The position of a listed spread that the account holds as single legs, as a live session
// values it: combinations/comb_position.h over the session's ledger, its live rates (which may
// ask the front when block is true, never while data_lock is held) and its quote book. Nothing
// is cached or pushed: every call reads the books afresh.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/ledger/position_record.h"

namespace velmora::korvane::trader {

class TraderApi;

// The spread's record (`_get__comb_position`). Throws std::invalid_argument for an id that does
// not name two legs and accounting::UnknownInstrument for a spread or leg id the instrument book
// does not hold.
ledger::PositionRecord comb_position(TraderApi& s, const std::string& InstrumentID, bool best_price,
                                     bool block);

// The position of a listed combination (`get_comb_position`): none for an empty id, and, with a
// logged line, for an id that is no combination of the instrument book. The combination and its
// legs are asked of the market-data side; the valuation fetches the legs' rates.
std::optional<ledger::PositionRecord> get_comb_position(TraderApi& s,
                                                        const std::string& CombInstrumentID,
                                                        bool best_price, bool block);

}  // namespace velmora::korvane::trader
