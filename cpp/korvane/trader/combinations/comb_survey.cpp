/*
 * Surveys, for the given exchanges, which combinations the held legs could form and which held
 * ones could be split, with long and short lots. legs_to_look_up names the held legs whose
 * combinations have not been answered; survey_combinations sees only combinations already in
 * comb_legs, so those answers have to be stored first. Both start from held_legs, and neither
 * locks the ledger itself.
 */
#include "korvane/trader/combinations/comb_survey.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "ctp/constants.h"
#include "korvane/trader/ledger/keys.h"

namespace velmora::korvane::trader::combinations {

namespace {

using ledger::PositionDetailRecord;

// Combination-derived lots are already tied up and a row of volume 0 holds nothing, so neither can
// go into a new combination.
bool plain_lots(const PositionDetailRecord& d) {
  return d.TradeType != ctp::THOST_FTDC_TRDT_CombinationDerived && d.Volume != 0;
}

void add_lots(VolumePair& p, char Direction, int lots) {
  (Direction == ctp::THOST_FTDC_D_Buy ? p.pos_long : p.pos_short) += lots;
}

// The plain legs held on each exchange, in book order.
ledger::OrderedMap<std::set<std::string>> held_legs(const ledger::Ledger& books,
                                                    const std::vector<std::string>& exchanges) {
  ledger::OrderedMap<std::set<std::string>> held;
  // Each requested exchange gets an entry even when nothing is held there; the find below then
  // doubles as the filter that drops details of other exchanges.
  for (const std::string& ex : exchanges) held.set(ex, {});
  for (const auto& [key, d] : books.PositionDetailDict) {
    std::set<std::string>* legs = held.find(d.ExchangeID);
    if (legs && plain_lots(d)) legs->insert(d.InstrumentID);
  }
  return held;
}

}  // namespace

std::vector<std::string> distinct_exchanges(const std::vector<std::string>& ExchangeIDs) {
  std::vector<std::string> out;
  // The first occurrence keeps its place: DCE, CZCE, DCE gives DCE, CZCE.
  for (const std::string& ex : ExchangeIDs)
    if (std::find(out.begin(), out.end(), ex) == out.end()) out.push_back(ex);
  return out;
}

std::vector<std::string> legs_to_look_up(const ledger::Ledger& books,
                                         const std::vector<std::string>& exchanges) {
  std::vector<std::string> out;
  for (const auto& [ex, legs] : held_legs(books, exchanges))
    for (const std::string& leg : legs)
      if (!books.comb_legs.answered(leg) && std::find(out.begin(), out.end(), leg) == out.end())
        out.push_back(leg);
  return out;
}

CombSurvey survey_combinations(const ledger::Ledger& books,
                               const std::vector<std::string>& exchanges) {
  CombSurvey s;
  const ledger::OrderedMap<std::set<std::string>> held = held_legs(books, exchanges);
  for (const std::string& ex : exchanges) {
    s.symbol_combs.set(ex, {});
    s.symbol_uncombs.set(ex, {});
  }

  // Combinable: a known combination whose two legs are both held on the exchange.
  for (const std::string& comb : books.comb_legs.combinations()) {
    std::pair<std::string, std::string> legs;
    try {
      legs = ledger::spread_legs(comb);
    } catch (const std::runtime_error&) {
      continue;  // not of the two-leg form: nothing to combine it from
    }
    for (const auto& [ex, on_exchange] : held) {
      // Holding both legs is enough, whatever their directions; the volumes start at zero here and
      // are filled from the details below.
      if (!on_exchange.contains(legs.first) || !on_exchange.contains(legs.second)) continue;
      LegVolumes& v = s.symbol_combs.find(ex)->set(comb, {});
      v.set(legs.first, {});
      v.set(legs.second, {});
    }
  }
  // A detail counts in full for every combination containing its leg: 3 long lots of a leg shared
  // by two combinations show as 3 in both, so volumes must not be summed across combinations.
  for (const auto& [key, d] : books.PositionDetailDict) {
    ledger::OrderedMap<LegVolumes>* combs = s.symbol_combs.find(d.ExchangeID);
    if (!combs || !plain_lots(d)) continue;
    for (auto& [comb, legs] : *combs)
      if (VolumePair* p = legs.find(d.InstrumentID)) add_lots(*p, d.Direction, d.Volume);
  }

  // Splittable: each unit counted once, through the first leg's rows.
  for (const auto& [key, c] : books.PositionCombineDetailDict) {
    ledger::OrderedMap<VolumePair>* combs = s.symbol_uncombs.find(c.ExchangeID);
    // A combination of 2 units with a row for each leg counts as 2, not 4, on the side of its
    // first leg's direction.
    if (!combs || c.LegID != 0 || c.TotalAmt == 0) continue;
    add_lots((*combs)[c.CombInstrumentID], c.Direction, c.TotalAmt);
  }
  return s;
}

}  // namespace velmora::korvane::trader::combinations
