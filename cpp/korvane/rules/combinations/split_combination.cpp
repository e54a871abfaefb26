/*
 * Undoes combinations by choosing their combination details, ordering them for each leg, and
 * letting fills::release_one move the contracts back. Choosing and ordering only read the books,
 * so a failure there can still refuse the action with nothing changed.
 */
#include "korvane/rules/combinations/split_combination.h"

#include <set>
#include <stdexcept>
#include <vector>

#include "korvane/rules/fills/release_legs.h"
#include "korvane/rules/ledger/close_order.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::combinations {

using ledger::CombineDetailRecord;

CombOutcome split_combination(ledger::DetailBook& details,
                              ledger::CombineDetailBook& combine_details, const CombAction& rtn,
                              const CombTerms& terms, const ledger::InstrumentBook& instruments) {
  CombOutcome out;
  std::set<std::string> ids;
  // Only first-leg rows are compared with rtn.Direction, because the second leg may be held the
  // other way. Its rows are picked below through the shared ComTradeID.
  for (const auto& [k, c] : combine_details)
    if (c.TotalAmt != 0 && c.LegID == 0 && c.CombInstrumentID == rtn.InstrumentID &&
        c.Direction == rtn.Direction)
      ids.insert(c.ComTradeID);
  std::vector<const CombineDetailRecord*> by_leg[2];
  for (const auto& [k, c] : combine_details)
    if (c.TotalAmt != 0 && ids.contains(c.ComTradeID)) by_leg[c.LegID == 0 ? 0 : 1].push_back(&c);
  // Keys, not pointers: the release changes the books.
  std::vector<std::string> keys[2];
  // Ordering may throw on an id, date or number it cannot read, so both legs are ordered before
  // the first release.
  try {
    for (int i = 0; i < 2; ++i)
      for (const CombineDetailRecord* c : ledger::in_close_order(by_leg[i], instruments))
        keys[i].push_back(ledger::mk_combin(*c));
  } catch (const std::exception& e) {
    out.refused = std::string("组合持仓明细无法排序:") + e.what();
    return out;
  }
  const fills::ReleaseTerms release{.instruments = terms.instruments,
                                    .margins = terms.margins,
                                    .share_profits =
                                        profit_share(rtn.ExchangeID) == ProfitShare::share,
                                    .TradingDay = terms.TradingDay};
  fills::ReleaseOutcome released;
  for (const auto& leg : keys) {
    // Starts again for each leg. For a split of 5 where the first record yields 3, the next is
    // asked for 2.
    int remaining = rtn.Volume;
    for (const std::string& key : leg) {
      if (remaining <= 0) break;
      remaining -= fills::release_one(details, combine_details, key, remaining, release, released);
    }
  }
  out.skipped = std::move(released.skipped);
  return out;
}

}  // namespace velmora::korvane::trader::combinations
