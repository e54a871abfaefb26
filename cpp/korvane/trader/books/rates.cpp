// The rate answers: rates merged into the instrument records of the answered
// instrument, or of every instrument of the answered product, and handed to
// a caller that waits for them. The broker trading parameters change nothing.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane/trader/books/answer.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

using ledger::InstrumentRecord;
using ledger::MarginRates;
using ledger::CommissionRates;
using ledger::OptionTradeCost;
using ledger::StrikeRates;
using ledger::OptionCommRates;
using ledger::CombLegRecord;

namespace {

// The id is tried as an instrument first: a hit takes the rates and returns, so an instrument
// answer never spreads to its product. Otherwise every record whose ProductID equals id takes
// them; with "rb" as a product, each "rb" contract gets the same values. An id that matches
// neither changes nothing. The member pointer picks which rate group is overwritten.
template <class Group>
void merge_rates(TraderApi& api, const std::string& id, const Group& rates,
                 std::optional<Group> InstrumentRecord::*slot) {
  std::lock_guard lk(api.ledger.data_lock);
  if (InstrumentRecord* ins = api.ledger.ProductPropertyDict.find(id)) {
    ins->*slot = rates;
    return;
  }
  // Not an instrument: a product, whose instruments all take the rates.
  for (auto& [k, ins] : api.ledger.ProductPropertyDict)
    if (ins.ProductID == id) ins.*slot = rates;
}

// Called for every answered record, but hands back only on the last one, so a caller receives the
// rates of the final record. Requests for which no_back holds are merged without a reply.
template <class Group>
void finish(TraderApi& api, const Answer& a, const Group& rates) {
  if (a.bIsLast && !no_back(api, a.nRequestID)) hand_back(api, a.nRequestID, rates);
}

// The six commission rates, alike in the futures and the option answers.
template <class Answered>
CommissionRates commission_of(const Answered& r) {
  return {r.OpenRatioByMoney,  r.OpenRatioByVolume,      r.CloseRatioByMoney,
          r.CloseRatioByVolume, r.CloseTodayRatioByMoney, r.CloseTodayRatioByVolume};
}

}  // namespace

void on_margin_rate(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcInstrumentMarginRateField>();
  if (!r) return;
  // The initializer is positional: both by-money ratios, then both by-volume ones. commission_of
  // instead pairs money and volume for open, close and close-today, so the two orders must not be
  // mixed up.
  MarginRates m{r->LongMarginRatioByMoney, r->ShortMarginRatioByMoney, r->LongMarginRatioByVolume,
                r->ShortMarginRatioByVolume};
  merge_rates(api, r->InstrumentID, m, &InstrumentRecord::margin);
  finish(api, a, m);
}

void on_commission_rate(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcInstrumentCommissionRateField>();
  if (!r) return;
  CommissionRates c = commission_of(*r);
  merge_rates(api, r->InstrumentID, c, &InstrumentRecord::commission);
  finish(api, a, c);
}

void on_option_trade_cost(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcOptionInstrTradeCostField>();
  if (!r) return;
  OptionTradeCost t{r->FixedMargin, r->MiniMargin, r->Royalty, r->ExchFixedMargin,
                    r->ExchMiniMargin};
  merge_rates(api, r->InstrumentID, t, &InstrumentRecord::trade_cost);
  finish(api, a, t);
}

void on_option_comm_rate(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcOptionInstrCommRateField>();
  if (!r) return;
  CommissionRates c = commission_of(*r);
  StrikeRates s{r->StrikeRatioByMoney, r->StrikeRatioByVolume};
  {
    // Held over both merges so that no other holder of data_lock sees the new commission beside
    // the old strike rates. merge_rates locks again on this thread, which works because data_lock
    // is recursive.
    std::lock_guard lk(api.ledger.data_lock);
    merge_rates(api, r->InstrumentID, c, &InstrumentRecord::commission);
    merge_rates(api, r->InstrumentID, s, &InstrumentRecord::strike);
  }
  finish(api, a, OptionCommRates{c, s});
}

void on_comb_leg(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<CombLegRecord>();
  if (!r) return;
  std::lock_guard lk(api.ledger.data_lock);
  // The first record stored for a combination stays; later answers for the same CombInstrumentID
  // are ignored.
  if (!api.ledger.CombInstrumentIDs.contains(r->CombInstrumentID))
    api.ledger.CombInstrumentIDs.set(r->CombInstrumentID, *r);
}

}  // namespace velmora::korvane::trader::books
