/*
 * Splits a combination's instrument id into its word and two legs, and answers from constant
 * tables which way leg two runs and how early the combination is unwound. The parts from spread_id
 * are what leg_two_direction and unwind_rank take, and both find the word through one shared
 * lookup. Nothing is stored between calls. The row order of the first table is itself data,
 * because a word's position there becomes its rank.
 */
#include "ctp/paper/strategies.h"

#include <array>
#include <string_view>

#include "ctp/constants.h"
#include "ctp/paper/lot_rules.h"

namespace velmora::ctp::paper {

namespace {

enum class LegTwo { against, with, by_option };

struct Strategy {
  std::string_view word;
  LegTwo leg_two;
};

// In the order DCE unwinds them.
constexpr std::array<Strategy, 9> dalian{{{"BFO", LegTwo::by_option},
                                          {"BES", LegTwo::against},
                                          {"STG", LegTwo::with},
                                          {"STD", LegTwo::with},
                                          {"PRT", LegTwo::by_option},
                                          {"BLS", LegTwo::against},
                                          {"OPL", LegTwo::against},
                                          {"SPC", LegTwo::against},
                                          {"SP", LegTwo::against}}};
// Row order means nothing here: listed does not count places in this table, and unwind_rank
// returns 0 for CZCE before any lookup.
constexpr std::array<Strategy, 2> zhengzhou{{{"SPD", LegTwo::against}, {"IPS", LegTwo::against}}};

bool dalian_rules(const std::string& ExchangeID) {
  return ExchangeID == "DCE" || ExchangeID == "GFEX";
}

// The exchange's listing of the word, and its place in DCE's unwinding order; null when the
// exchange lists no such word.
const Strategy* listed(const std::string& ExchangeID, std::string_view word, int& place) {
  place = 0;
  // A CZCE word missing from its own table falls through to the DCE table, as combines holds for
  // CZCE too.
  if (ExchangeID == "CZCE")
    for (const Strategy& s : zhengzhou)
      if (s.word == word) return &s;
  if (!combines(ExchangeID)) return nullptr;
  for (const Strategy& s : dalian) {
    if (s.word == word) return &s;
    ++place;
  }
  return nullptr;
}

}  // namespace

std::optional<SpreadId> spread_id(const std::string& InstrumentID) {
  // "SP a&b" splits at the blank into "SP" and "a&b", then at the "&" into "a" and "b". A second
  // blank or "&" anywhere, or an empty part as in "SP a&", gives nullopt.
  const auto blank = InstrumentID.find(' ');
  if (blank == std::string::npos || InstrumentID.find(' ', blank + 1) != std::string::npos)
    return std::nullopt;
  const std::string legs = InstrumentID.substr(blank + 1);
  const auto amp = legs.find('&');
  if (amp == std::string::npos || legs.find('&', amp + 1) != std::string::npos) return std::nullopt;
  SpreadId id{InstrumentID.substr(0, blank), legs.substr(0, amp), legs.substr(amp + 1)};
  if (id.word.empty() || id.leg_one.empty() || id.leg_two.empty()) return std::nullopt;
  return id;
}

bool combines(const std::string& ExchangeID) {
  return dalian_rules(ExchangeID) || ExchangeID == "CZCE";
}

std::optional<char> leg_two_direction(const std::string& ExchangeID, const SpreadId& id,
                                      char direction, const CThostFtdcInstrumentField* leg_one) {
  int place = 0;
  const Strategy* s = listed(ExchangeID, id.word, place);
  if (!s) return std::nullopt;
  switch (s->leg_two) {
    case LegTwo::against:
      return opposite(direction);
    case LegTwo::with:
      return direction;
    case LegTwo::by_option:
      // A null leg_one falls past both tests to nullopt, so callers must pass the leg's record to
      // get a direction for BFO and PRT.
      if (leg_one && leg_one->OptionsType == THOST_FTDC_CP_CallOptions) return opposite(direction);
      if (leg_one && leg_one->OptionsType == THOST_FTDC_CP_PutOptions) return direction;
      return std::nullopt;
  }
  return std::nullopt;
}

int unwind_rank(const std::string& ExchangeID, const SpreadId& id) {
  if (!dalian_rules(ExchangeID)) return 0;
  int place = 0;
  // Places run from 0 for BFO to 8 for SP. An SP with the same instrument on both legs gets 9 and
  // an unlisted word 10, so unlisted words come last; a row added to the table must keep SP at the
  // end for this to hold.
  if (!listed(ExchangeID, id.word, place)) return static_cast<int>(dalian.size()) + 1;
  return id.word == "SP" && id.leg_one == id.leg_two ? place + 1 : place;
}

}  // namespace velmora::ctp::paper
