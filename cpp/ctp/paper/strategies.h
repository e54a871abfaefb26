// The combination strategies of the exchanges that list them, by the word that opens a
// combination's instrument id "<word> <leg one>&<leg two>": which way leg two runs, and in which
// order a close that reaches combinations unwinds them.
//
//   DCE, GFEX  SP, SPC, BLS, BES, OPL (leg two against the combination's direction), STD, STG
//              (with it), BFO, PRT (against it when leg one is a call, with it when a put);
//              unwound BFO first, then BES, STG, STD, PRT, BLS, OPL, SPC, SP, and an SP of one
//              instrument twice last.
//   CZCE       its own SPD (calendar) and IPS (inter-product) spreads, leg two against; and the
//              words of DCE. All unwound alike, oldest first.
#pragma once

#include <optional>
#include <string>

#include "ctp/records/instruments.h"

namespace velmora::ctp::paper {

struct SpreadId {
  std::string word, leg_one, leg_two;
};

// The parts of "<word> <leg one>&<leg two>": none unless one blank and one "&" split it into
// three parts that are not empty.
std::optional<SpreadId> spread_id(const std::string& InstrumentID);

// Whether the exchange combines positions (DCE, GFEX, CZCE).
bool combines(const std::string& ExchangeID);

// The direction leg two runs in when leg one runs in `direction`; none when the exchange lists
// no such word, or for BFO and PRT when leg_one is no call or put.
std::optional<char> leg_two_direction(const std::string& ExchangeID, const SpreadId& id,
                                      char direction, const CThostFtdcInstrumentField* leg_one);

// Lower ranks are unwound first; equal ranks oldest first.
int unwind_rank(const std::string& ExchangeID, const SpreadId& id);

}  // namespace velmora::ctp::paper
