// The answers of the combination operations, one function each for the request channel and the
// session's Python methods alike. Each runs without the GIL; its answer becomes a Python object
// (a fresh one for each reader) only when taken. Null stands for None.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "core/export.h"
#include "core/named_values.h"
#include "korvane/sessions/requests/live_operations.h"

namespace velmora::korvane::trader {

class TraderApi;
namespace combinations {
struct CombSurvey;
}

// `_get__comb_position`: KeyError for a spread or leg the instrument book does not hold,
// ValueError for an id that does not name two legs.
requests::OpResult comb_position_answer(TraderApi& s, const std::string& InstrumentID,
                                        bool best_price, bool block);
// `get_comb_position`: {} for an empty id (None too) or one that is no listed combination.
requests::OpResult get_comb_position_answer(TraderApi& s, const core::Value& CombInstrumentID,
                                            bool best_price, bool block);
// `insert_comb_action` and `qry_comb_leg` complete the caller's request in place.
requests::OpResult insert_comb_action_answer(TraderApi& s, core::NamedValues& i);
requests::OpResult qry_comb_leg_answer(TraderApi& s, core::NamedValues& i);
requests::OpResult get_comb_action_pos_answer(TraderApi& s);
requests::OpResult qry_symbol_comb_uncomb_answer(TraderApi& s,
                                                 const std::vector<std::string>& ExchangeID);

// The survey as Python reads it: {"symbol_combs": ..., "symbol_uncombs": ...}. GIL held.
VELMORA_API nanobind::dict survey_dict(const combinations::CombSurvey& r);

// One exchange id as text, or an iterable of them; anything else refused by name. GIL held.
VELMORA_API std::vector<std::string> exchange_ids(nanobind::handle ExchangeID);

}  // namespace velmora::korvane::trader
