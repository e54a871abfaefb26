// What an account could combine and split at its exchanges, exchange by exchange:
//
//   combinable  every known exchange combination whose two legs the account holds as plain
//               single-leg positions on that exchange, with the lots held in each leg, long and
//               short (the survey tests no directions: the user reads the volumes);
//   splittable  every combination the account holds as a combination position, with its units,
//               counted once through the first leg's combination details.
//
// A plain position is a detail of another trade type than a combination leg ("4") that holds
// lots (Volume, on every exchange). The combinations the exchanges list are known only from the
// comb-leg book (ledger/comb_legs.h); the held legs whose comb-leg query the front has not
// answered yet are what the caller looks up first, between the two calls below, without
// data_lock.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::combinations {

struct VolumePair {
  int pos_long = 0;
  int pos_short = 0;
  static constexpr auto fields = std::make_tuple(core::field("pos_long", &VolumePair::pos_long),
                                                 core::field("pos_short", &VolumePair::pos_short));
};

using LegVolumes = ledger::OrderedMap<VolumePair>;  // by leg id: leg one, then leg two

struct CombSurvey {
  // exchange -> combination id -> leg id -> lots held
  ledger::OrderedMap<ledger::OrderedMap<LegVolumes>> symbol_combs;
  // exchange -> combination id -> units held
  ledger::OrderedMap<ledger::OrderedMap<VolumePair>> symbol_uncombs;
};

// The legs held on the exchanges whose comb-leg query the front has not answered yet, each once,
// exchange by exchange (each exchange once, in the order first asked), legs in book order. The
// caller holds data_lock.
std::vector<std::string> legs_to_look_up(const ledger::Ledger& books,
                                         const std::vector<std::string>& exchanges);

// The survey of the exchanges (each once, in the order first asked), each with an entry also when
// it stays empty. The caller holds data_lock.
CombSurvey survey_combinations(const ledger::Ledger& books,
                               const std::vector<std::string>& exchanges);

}  // namespace velmora::korvane::trader::combinations
