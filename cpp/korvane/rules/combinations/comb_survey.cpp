/*
 * Sums the account's details by exchange and leg, then sets them against the known combinations.
 * Both public functions start from held_legs, so the legs reported for lookup are chosen by the
 * same test as the legs the survey pairs. Combinations already held come from the combination
 * details instead, in a separate pass.
 */
#include "korvane/rules/combinations/comb_survey.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ctp/constants.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::combinations {

namespace {

using ledger::PositionDetailRecord;

bool plain_lots(const PositionDetailRecord& d) {
  return d.TradeType != ctp::THOST_FTDC_TRDT_CombinationDerived && d.Volume != 0;
}

void add_lots(VolumePair& p, char Direction, int lots) {
  (Direction == ctp::THOST_FTDC_D_Buy ? p.pos_long : p.pos_short) += lots;
}

// The lots of the plain legs held on each exchange asked for, legs in book order.
ledger::OrderedMap<LegVolumes> held_legs(const ledger::Ledger& books,
                                         const std::vector<std::string>& exchanges) {
  ledger::OrderedMap<LegVolumes> held;
  // The entries made here also act as the filter: a detail on an exchange not asked for finds none
  // below and is passed over.
  for (const std::string& ex : exchanges) held.set(ex, {});
  for (const auto& [key, d] : books.PositionDetailDict) {
    LegVolumes* legs = held.find(d.ExchangeID);
    // The index creates a leg's pair at zero on its first lot; later details of either direction
    // add to it.
    if (legs && plain_lots(d)) add_lots((*legs)[d.InstrumentID], d.Direction, d.Volume);
  }
  return held;
}

}  // namespace

std::vector<std::string> legs_to_look_up(const ledger::Ledger& books,
                                         const std::vector<std::string>& exchanges) {
  std::vector<std::string> out;
  for (const auto& [ex, legs] : held_legs(books, exchanges))
    for (const auto& [leg, lots] : legs)
      if (!books.comb_legs.answered(leg) && std::find(out.begin(), out.end(), leg) == out.end())
        out.push_back(leg);
  return out;
}

CombSurvey survey_combinations(const ledger::Ledger& books,
                               const std::vector<std::string>& exchanges) {
  CombSurvey s;
  const ledger::OrderedMap<LegVolumes> held = held_legs(books, exchanges);
  for (const std::string& ex : exchanges) {
    s.symbol_combs.set(ex, {});
    s.symbol_uncombs.set(ex, {});
  }

  // Combinable: a known combination whose two legs are both held on the exchange.
  for (const std::string& comb : books.comb_legs.combinations()) {
    std::optional<std::pair<std::string, std::string>> legs = market::spread_legs(comb);
    if (!legs) continue;  // not of the two-leg form: nothing to combine it from
    for (const auto& [ex, on_exchange] : held) {
      const VolumePair* leg1 = on_exchange.find(legs->first);
      const VolumePair* leg2 = on_exchange.find(legs->second);
      if (!leg1 || !leg2) continue;
      // The find cannot come back empty: held and symbol_combs were given entries for the same
      // exchanges.
      LegVolumes& v = s.symbol_combs.find(ex)->set(comb, {});
      v.set(legs->first, *leg1);
      v.set(legs->second, *leg2);
    }
  }

  // Splittable: each unit counted once, through the first leg's rows.
  for (const auto& [key, c] : books.PositionCombineDetailDict) {
    ledger::OrderedMap<VolumePair>* combs = s.symbol_uncombs.find(c.ExchangeID);
    // A combination of 3 units has rows for both legs, each with TotalAmt 3, so adding both would
    // give 6. Rows used up by a split stay in the book at 0 and are skipped.
    if (!combs || c.LegID != 0 || c.TotalAmt == 0) continue;
    add_lots((*combs)[c.CombInstrumentID], c.Direction, c.TotalAmt);
  }
  return s;
}

}  // namespace velmora::korvane::trader::combinations
