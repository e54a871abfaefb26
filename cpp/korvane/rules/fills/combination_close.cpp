/*
 * Closes the same number of lots on both legs of a combination trade, with an order of passes
 * chosen by the trade's exchange. close_combination collects candidate keys, lets detail_pass and
 * combination_pass take lots from the two books, then has rebalance even out the combinations that
 * were touched. CZCE can instead run czce_leg once for each leg, the second run seeing the books
 * as the first left them. What a pass cannot place is handed on as a remainder and ends in the
 * outcome's unmatched counts.
 */
#include "korvane/rules/fills/combination_close.h"

#include <algorithm>
#include <utility>

#include "korvane/rules/fills/close_passes.h"

namespace velmora::korvane::trader::fills {

using ledger::CombineDetailRecord;
using ledger::PositionDetailRecord;

namespace {

ClosePrice price_of(const ClosingLeg& leg) {
  return {leg.Price, static_cast<double>(leg.ins->VolumeMultiple)};
}

std::vector<std::string> ids_of(const CombineTouch& touched) {
  std::vector<std::string> ids;
  for (const auto& [id, other] : touched.ComTradeIDs) ids.push_back(id);
  return ids;
}

// Emptying the source after the moves means a second call with the same list adds nothing twice.
void take_skipped(ComboCloseOutcome& out, std::vector<std::string>& lines) {
  for (std::string& s : lines) out.skipped.push_back(std::move(s));
  lines.clear();
}

// One leg of the CZCE close: single details, then combination details of any combination, then
// the rebalancing of the combinations it touched. Returns the lots left unmatched.
int czce_leg(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
             const ledger::InstrumentBook& instruments, const ClosingLeg& leg, int volume,
             const std::string& TradingDay, bool settle, const ReleaseTerms& terms,
             ComboCloseOutcome& out, ReleaseOutcome& released) {
  const std::string& id = leg.ins->InstrumentID;
  const bool option = leg.ins->is_option();
  const DetailCandidates found =
      detail_candidates(details, id, leg.Direction, [](const std::string&) { return true; });
  const std::vector<std::string> combos =
      combine_candidates(combine_details, instruments, id, leg.Direction,
                         [](const CombineDetailRecord&) { return true; });
  volume = detail_pass(details, found.single, &PositionDetailRecord::Volume, volume,
                       {.margins = true, .profits = !option, .settle = settle}, price_of(leg),
                       TradingDay);
  CombineTouch touched;
  // When the single details absorb everything, touched stays empty and the rebalance below has
  // nothing to do.
  if (volume > 0)
    volume = combination_pass(
        details, combine_details, combos, volume,
        {.option = option, .clear_leg_margin = terms.clear_leg_margin, .settle = settle},
        price_of(leg), TradingDay, touched);
  take_skipped(out, touched.skipped);
  rebalance(details, combine_details, ids_of(touched), terms, released);
  return volume;
}

}  // namespace

ComboCloseOutcome close_combination(ledger::DetailBook& details,
                                    ledger::CombineDetailBook& combine_details,
                                    const ledger::InstrumentBook& instruments,
                                    const ComboClose& close, ReleaseTerms terms) {
  ComboCloseOutcome out;
  const ledger::TradeRecord& t = *close.trade;
  const int V = t.Volume;
  // Both counts start at the full volume, so an exchange without close rules reports every lot as
  // unmatched and leaves the books alone.
  out.unmatched_leg_one = out.unmatched_leg_two = V;
  const CloseRules rules = close_rules(t.ExchangeID);
  const std::string& day = close.TradingDay;
  const ClosingLeg* legs[2] = {&close.leg_one, &close.leg_two};
  ReleaseOutcome released;
  const bool czce = rules == CloseRules::Czce;
  // Overwrites whatever the caller put here; terms came by value, so the caller's own copy does
  // not change. It must be set before the first rebalance reads it.
  terms.share_profits = czce;

  if (czce && close.rebalance_each_leg) {
    // Leg one must finish, rebalancing included, before leg two starts. With no single lots and
    // one combination of 5 lots a side, closing 2 leaves 3 against 5; rebalancing turns 2 lots of
    // leg two into a plain detail, and leg two then closes those, leaving 3 on both sides.
    out.unmatched_leg_one = czce_leg(details, combine_details, instruments, close.leg_one, V, day,
                                     close.settle, terms, out, released);
    out.unmatched_leg_two = czce_leg(details, combine_details, instruments, close.leg_two, V, day,
                                     close.settle, terms, out, released);
  } else if (rules != CloseRules::None) {
    const bool shfe = rules == CloseRules::ShfeLike;
    const bool dce = rules == CloseRules::DceLike;
    // Both legs' candidates, gathered once before any pass. DCE and GFEX take the combinations of
    // the order's own instrument first; CZCE takes every combination in one list.
    DetailCandidates found[2];
    std::vector<std::string> own[2], other[2];
    for (int i = 0; i < 2; ++i) {
      const ClosingLeg& leg = *legs[i];
      found[i] = detail_candidates(details, leg.ins->InstrumentID, leg.Direction,
                                   [&](const std::string& OpenDate) {
                                     return !shfe || date_admits(t.OffsetFlag, OpenDate, day);
                                   });
      if (!dce && !czce) continue;
      if (dce)
        own[i] = combine_candidates(combine_details, instruments, leg.ins->InstrumentID,
                                    leg.Direction, [&](const CombineDetailRecord& c) {
                                      return c.CombInstrumentID == close.CombInstrumentID &&
                                             c.LegID == i;
                                    });
      // For DCE-like exchanges the two lists cannot share a record, as one demands the order's
      // instrument and the other refuses it, so no record is offered twice.
      other[i] = combine_candidates(combine_details, instruments, leg.ins->InstrumentID,
                                    leg.Direction, [&](const CombineDetailRecord& c) {
                                      return czce || c.CombInstrumentID != close.CombInstrumentID;
                                    });
    }
    // Every exchange here closes both legs: leaving leg two open would keep a position the
    // exchange has closed.
    int left[2] = {V, V};
    if (!czce)
      for (int i = 0; i < 2; ++i)
        left[i] = detail_pass(
            details, found[i].all,
            dce ? &PositionDetailRecord::TimeFirstVolume : &PositionDetailRecord::Volume, V,
            {.margins = !dce, .profits = !legs[i]->ins->is_option(), .settle = close.settle},
            price_of(*legs[i]), day);
    if (dce || czce) {
      // Starts again from V: on DCE-like exchanges the pass above counted TimeFirstVolume, which
      // is kept apart from Volume, so its remainder is replaced here and not carried on.
      for (int i = 0; i < 2; ++i)
        left[i] = detail_pass(details, found[i].single, &PositionDetailRecord::Volume, V,
                              {.margins = true,
                               .profits = czce && !legs[i]->ins->is_option(),
                               .settle = close.settle},
                              price_of(*legs[i]), day);
      // One record of touched combinations serves both legs, so balance is judged after both have
      // closed. Take 5 lots a side, V = 3 and one single lot on leg one: the sides drop to 3 and
      // 2, and rebalancing releases 1 lot of leg one.
      CombineTouch touched;
      for (int i = 0; i < 2; ++i)
        for (const std::vector<std::string>* list : {&own[i], &other[i]})
          if (left[i] > 0)
            left[i] =
                combination_pass(details, combine_details, *list, left[i],
                                 {.option = legs[i]->ins->is_option(),
                                  .profits = czce,
                                  .clear_leg_margin = terms.clear_leg_margin,
                                  .settle = close.settle},
                                 price_of(*legs[i]), day, touched);
      take_skipped(out, touched.skipped);
      rebalance(details, combine_details, ids_of(touched), terms, released);
    }
    out.unmatched_leg_one = left[0];
    out.unmatched_leg_two = left[1];
  }
  if (rules == CloseRules::DceLike || czce) {
    // Runs on the details as the close left them. With 3 lots unmatched and 2 still counted as
    // combined, it reports 2; with none unmatched it skips the count.
    const auto uncombined = [&](const ClosingLeg& leg, int unmatched) {
      return unmatched > 0
                 ? std::min(unmatched, combined_lots(details, leg.ins->InstrumentID, leg.Direction))
                 : 0;
    };
    out.uncombined_leg_one = uncombined(close.leg_one, out.unmatched_leg_one);
    out.uncombined_leg_two = uncombined(close.leg_two, out.unmatched_leg_two);
  }
  out.legs_symbols = std::move(released.legs_symbols);
  take_skipped(out, released.skipped);
  return out;
}

}  // namespace velmora::korvane::trader::fills
