// The exchange combination requests of a live session and what it knows of the exchanges'
// combinations: combining or splitting legs, the combined positions, which combinations a leg
// belongs to, and the survey of what the account could combine and split.
//
// A combination request and a comb-leg query each wait for their own outcome (keyed by their
// request number, requests/outcomes.h). A combination request succeeds only on the exchange's
// verdict that the action took effect: the order-return consumer books it, refreshes and pushes
// the combination's position and only then answers the request (combination_returns.cpp), so the
// books show the action when the caller learns of it. Call without the GIL.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/combinations/comb_survey.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/sessions/requests/request.h"

namespace velmora::korvane::trader {

class TraderApi;

// Asks the exchange to combine or split (i: InstrumentID, ExchangeID, Volume, Direction "Buy" or
// "Sell", CombDirection "Comb" or "UnComb", HedgeFlag) and waits for the verdict; true only when
// the action took effect. A refusal by the front or the exchange, a lost request or a closing
// session is logged and answers false. A malformed request raises before anything is sent.
bool insert_comb_action(TraderApi& s, const requests::RequestPtr& i);

// The combinations the leg i["LegInstrumentID"] belongs to, as far as every comb-leg answer of
// the session knows them, once the front has answered this query; none, logged, when the query
// failed (the front knows no combination of the leg, among others). KeyError without the leg.
std::optional<std::vector<std::string>> qry_comb_leg(TraderApi& s, const requests::RequestPtr& i);

// Copies of the cached position records whose ids the instrument book does not list.
ledger::OrderedMap<ledger::PositionRecord> get_comb_action_pos(TraderApi& s);

// The survey of the exchanges (combinations/comb_survey.h). Held legs whose comb-leg query the
// front has not answered are looked up first, once each; a failed look-up is logged by the query
// and the survey goes on without it (the leg is asked again by a later survey).
combinations::CombSurvey qry_symbol_comb_uncomb(TraderApi& s,
                                                const std::vector<std::string>& ExchangeID);

}  // namespace velmora::korvane::trader
