// The rate answers: rates merged into the instrument records of the answered
// instrument, or of every instrument of the answered product, and handed to
// a caller that waits for them; an empty answer tells that caller the front
// has none. The broker trading parameters change nothing.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/answers/answer.h"

namespace velmora::korvane::trader::answers {

using ledger::CombLegRecord;
using ledger::CommissionRates;
using ledger::InstrumentRecord;
using ledger::MarginRates;
using ledger::OptionCommRates;
using ledger::OptionTradeCost;
using ledger::StrikeRates;

namespace {

template <class Group>
void merge_rates(ledger::Ledger& books, const std::string& id, const Group& rates,
                 std::optional<Group> InstrumentRecord::*slot) {
  std::lock_guard lk(books.data_lock);
  if (InstrumentRecord* ins = books.ProductPropertyDict.find(id)) {
    ins->*slot = rates;
    return;
  }
  // Not an instrument: a product, whose instruments all take the rates.
  for (auto& [k, ins] : books.ProductPropertyDict)
    if (ins.ProductID == id) ins.*slot = rates;
}

// An empty last answer: the waiting caller learns that the front has no such rates.
void no_rates(Outbox& out, const Answer& a) {
  if (a.bIsLast && !a.record_type && !out.no_back(a.nRequestID))
    out.hand_back(a.nRequestID, NoRates{});
}

template <class Group>
void finish(Outbox& out, const Answer& a, const Group& rates) {
  if (a.bIsLast && !out.no_back(a.nRequestID)) out.hand_back(a.nRequestID, rates);
}

// The six commission rates, alike in the futures and the option answers.
template <class Answered>
CommissionRates commission_of(const Answered& r) {
  return {r.OpenRatioByMoney,   r.OpenRatioByVolume,      r.CloseRatioByMoney,
          r.CloseRatioByVolume, r.CloseTodayRatioByMoney, r.CloseTodayRatioByVolume};
}

}  // namespace

void on_margin_rate(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcInstrumentMarginRateField>();
  if (!r) return no_rates(out, a);
  MarginRates m{r->LongMarginRatioByMoney, r->ShortMarginRatioByMoney, r->LongMarginRatioByVolume,
                r->ShortMarginRatioByVolume};
  merge_rates(books, r->InstrumentID, m, &InstrumentRecord::margin);
  finish(out, a, m);
}

void on_commission_rate(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcInstrumentCommissionRateField>();
  if (!r) return no_rates(out, a);
  CommissionRates c = commission_of(*r);
  merge_rates(books, r->InstrumentID, c, &InstrumentRecord::commission);
  finish(out, a, c);
}

void on_option_trade_cost(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcOptionInstrTradeCostField>();
  if (!r) return no_rates(out, a);
  OptionTradeCost t{r->FixedMargin, r->MiniMargin, r->Royalty, r->ExchFixedMargin,
                    r->ExchMiniMargin};
  merge_rates(books, r->InstrumentID, t, &InstrumentRecord::trade_cost);
  finish(out, a, t);
}

void on_option_comm_rate(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcOptionInstrCommRateField>();
  if (!r) return no_rates(out, a);
  CommissionRates c = commission_of(*r);
  StrikeRates s{r->StrikeRatioByMoney, r->StrikeRatioByVolume};
  {
    std::lock_guard lk(books.data_lock);
    merge_rates(books, r->InstrumentID, c, &InstrumentRecord::commission);
    merge_rates(books, r->InstrumentID, s, &InstrumentRecord::strike);
  }
  finish(out, a, OptionCommRates{c, s});
}

// Each record is kept in the book of every leg; the last answer, with or without a record, tells
// that the front has named every combination of the asked leg.
void on_comb_leg(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<CombLegRecord>();
  std::optional<std::string> asked =
      a.bIsLast ? out.request_text(a.nRequestID, "LegInstrumentID") : std::nullopt;
  std::lock_guard lk(books.data_lock);
  if (r) {
    if (!books.CombInstrumentIDs.contains(r->CombInstrumentID))
      books.CombInstrumentIDs.set(r->CombInstrumentID, *r);
    books.comb_legs.add(*r);
  }
  if (asked) books.comb_legs.set_answered(*asked);
}

}  // namespace velmora::korvane::trader::answers
