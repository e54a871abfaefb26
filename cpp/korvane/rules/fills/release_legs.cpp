/*
 * Restores equal lots on the two sides of a combination by moving the surplus of the larger side
 * into plain details. rebalance sums both sides and measures the surplus, release_side picks
 * records of the larger side in order, and release_one moves lots out of one combination detail
 * and its leg detail. The count still to release is passed down and the remainder comes back up,
 * so lots that cannot be moved are left out of the released total.
 */
#include "korvane/rules/fills/release_legs.h"

#include <algorithm>
#include <tuple>

#include "ctp/constants.h"
#include "korvane/rules/fills/close_fill.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::fills {

using ledger::CombineDetailRecord;
using ledger::PositionDetailRecord;

namespace {

void note_symbol(ReleaseOutcome& out, const std::string& id) {
  if (std::find(out.legs_symbols.begin(), out.legs_symbols.end(), id) == out.legs_symbols.end())
    out.legs_symbols.push_back(id);
}

}  // namespace

LegRatios leg_ratios(const std::string& InstrumentID, char Direction,
                     const PositionDetailRecord& leg, const ledger::InstrumentRecord& ins,
                     const accounting::MarginLookup& margins) {
  // Options return before the margins lookup, and their money rate also serves as the exchange
  // ratio.
  if (ins.is_option())
    return {leg.MarginRateByMoney, leg.MarginRateByVolume, leg.MarginRateByMoney};
  const ledger::MarginRates r = margins(InstrumentID);
  if (Direction == ctp::THOST_FTDC_D_Buy)
    return {r.LongMarginRatioByMoney, r.LongMarginRatioByVolume, ins.LongMarginRatio};
  return {r.ShortMarginRatioByMoney, r.ShortMarginRatioByVolume, ins.ShortMarginRatio};
}

int release_one(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                const std::string& combine_key, int E, const ReleaseTerms& terms,
                ReleaseOutcome& out) {
  CombineDetailRecord* c = combine_details.find(combine_key);
  if (!c || c->TotalAmt <= 0 || E <= 0) return 0;
  // Noted before the checks below, so a record that is then skipped still has its symbols in the
  // outcome.
  note_symbol(out, c->CombInstrumentID);
  note_symbol(out, c->InstrumentID);
  const std::string leg_key = ledger::leg_detail_key(*c, ctp::THOST_FTDC_TRDT_CombinationDerived);
  const PositionDetailRecord* leg = details.find(leg_key);
  const ledger::InstrumentRecord* ins = terms.instruments(c->InstrumentID);
  if (!leg || !ins) {
    out.skipped.push_back("组合持仓明细" + combine_key + ":" +
                          (leg ? "缺少合约" + c->InstrumentID + "的属性"
                               : "缺少腿持仓明细" + leg_key) +
                          ",未释放");
    return 0;
  }
  if (leg->Volume <= 0) {
    out.skipped.push_back("组合持仓明细" + combine_key + ":腿持仓明细" + leg_key + "持仓" +
                          std::to_string(leg->Volume) + "手,未释放");
    return 0;
  }
  // No count may go below zero: with E = 5, TotalAmt = 4 and a leg of 3 lots, q is 3 and left is
  // 1.
  const int q = std::min({E, c->TotalAmt, leg->Volume});
  const int left = c->TotalAmt - q;
  const LegRatios rate = leg_ratios(c->InstrumentID, c->Direction, *leg, *ins, terms.margins);
  const double price =
      leg->OpenDate == terms.TradingDay ? leg->OpenPrice : leg->LastSettlementPrice;
  const double base = price * ins->VolumeMultiple;
  const double margin = (base * rate.money + rate.volume) * q;
  const double exch_margin = base * rate.exchange * q;
  const double share = static_cast<double>(q);
  // lots is fixed before anything changes, so each share divides by the leg's starting count. For
  // 4 lots, q = 1 and a margin of 800, part gives 200 and the leg keeps 600.
  const double lots = leg->Volume;
  const auto part = [&](double x) { return x / lots * share; };

  const std::string released_key = ledger::leg_detail_key(*c, ctp::THOST_FTDC_TRDT_Common);
  if (details.contains(released_key)) {
    // Copied so that the shares below are not read through a pointer into the book while another
    // record in it is updated.
    const PositionDetailRecord l = *leg;
    details.update(released_key, [&](PositionDetailRecord& r) {
      r.Volume += q;
      r.Margin += margin;
      r.ExchMargin += exch_margin;
      if (terms.share_profits) {
        r.PositionProfitByDate += part(l.PositionProfitByDate);
        r.PositionProfitByTrade += part(l.PositionProfitByTrade);
        r.CloseProfitByDate += part(l.CloseProfitByDate);
        r.CloseProfitByTrade += part(l.CloseProfitByTrade);
      }
    });
  } else {
    PositionDetailRecord r = *leg;
    // The leg keeps its TimeFirstVolume, so giving the copy any would count the released lots
    // twice.
    r.TimeFirstVolume = 0;
    r.Volume = q;
    r.TradeType = ctp::THOST_FTDC_TRDT_Common;
    r.Margin = margin;
    r.ExchMargin = exch_margin;
    r.PositionProfitByDate = terms.share_profits ? part(leg->PositionProfitByDate) : 0.0;
    r.PositionProfitByTrade = terms.share_profits ? part(leg->PositionProfitByTrade) : 0.0;
    r.CloseProfitByDate = terms.share_profits ? part(leg->CloseProfitByDate) : 0.0;
    r.CloseProfitByTrade = terms.share_profits ? part(leg->CloseProfitByTrade) : 0.0;
    details.set(released_key, std::move(r));
  }
  // Found again by key, as the set above may have added a record; the leg pointer is not used from
  // here on.
  details.update(leg_key, [&](PositionDetailRecord& l) {
    l.Margin = terms.clear_leg_margin ? 0.0 : l.Margin - part(l.Margin);
    l.ExchMargin = terms.clear_leg_margin ? 0.0 : l.ExchMargin - part(l.ExchMargin);
    // Profits leave the leg only where the plain detail takes them: booked close profit is money
    // made, and where lots are counted by TimeFirstVolume the leg still values the lots released.
    if (terms.share_profits) {
      l.PositionProfitByDate -= part(l.PositionProfitByDate);
      l.PositionProfitByTrade -= part(l.PositionProfitByTrade);
      l.CloseProfitByDate -= part(l.CloseProfitByDate);
      l.CloseProfitByTrade -= part(l.CloseProfitByTrade);
    }
    l.Volume -= q;
  });
  // Both margins need the old TotalAmt, so it is overwritten last; the check at the top rules out
  // division by zero. A margin of 1000 on 5 lots with 3 left becomes 600.
  c->Margin = c->Margin / c->TotalAmt * left;
  c->ExchMargin = c->ExchMargin / c->TotalAmt * left;
  c->TotalAmt = left;
  return q;
}

int release_side(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                 const std::string& ComTradeID, int LegID, int volume, const ReleaseTerms& terms,
                 ReleaseOutcome& out) {
  using Entry = std::tuple<long long, long long, long long, std::string>;
  std::vector<Entry> side;
  for (const auto& [k, c] : combine_details)
    if (c.ComTradeID == ComTradeID && c.LegID == LegID && c.TotalAmt != 0)
      side.emplace_back(ledger::sort_number(c.OpenDate), ledger::sort_number(c.ComTradeID),
                        ledger::sort_number(c.TradeID), k);
  // ComTradeID is the same for all entries here, so open date and then trade number decide; equal
  // entries keep the book's order.
  std::stable_sort(side.begin(), side.end(), [](const Entry& a, const Entry& b) {
    return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
  });
  for (const Entry& e : side) {
    if (volume <= 0) break;
    // A skipped record returns 0, so the next one is asked for the full remainder. For volume 5
    // and records of 2 and 4 lots whose legs hold enough, they give 2 and 3.
    volume -= release_one(details, combine_details, std::get<3>(e), volume, terms, out);
  }
  return volume;
}

// The LegID paired with each ID is ignored: rebalance finds the larger side from the lots held.
ReleaseOutcome release_legs(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                            const std::vector<std::pair<std::string, int>>& ComTradeIDs,
                            const ReleaseTerms& terms) {
  std::vector<std::string> ids;
  for (const auto& [ComTradeID, other] : ComTradeIDs) ids.push_back(ComTradeID);
  ReleaseOutcome out;
  rebalance(details, combine_details, ids, terms, out);
  return out;
}

void rebalance(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
               const std::vector<std::string>& ComTradeIDs, const ReleaseTerms& terms,
               ReleaseOutcome& out) {
  // Sides of 5 and 3 give a surplus of 2; if release_side returns 1, only 1 is added to released.
  // An ID listed twice is summed afresh and finds equal sides if the first round released
  // everything.
  for (const std::string& ComTradeID : ComTradeIDs) {
    int held[2] = {0, 0};
    for (const auto& [k, c] : combine_details)
      if (c.ComTradeID == ComTradeID && (c.LegID == 0 || c.LegID == 1) && c.TotalAmt != 0)
        held[c.LegID] += c.TotalAmt;
    if (held[0] == held[1]) continue;
    const int larger = held[0] > held[1] ? 0 : 1;
    const int surplus = held[larger] - held[1 - larger];
    out.released +=
        surplus - release_side(details, combine_details, ComTradeID, larger, surplus, terms, out);
  }
}

}  // namespace velmora::korvane::trader::fills
