/*
 * Takes the volume of one closing trade out of the books, with the exchange's rule deciding which
 * passes run and what each one books. The candidate keys are collected first; detail_pass and
 * combination_pass then consume them, each returning the volume it could not place. That
 * remainder, together with the combinations touched, goes back in CloseOutcome.
 */
#include "korvane/rules/fills/close_fill.h"

#include <algorithm>

#include "ctp/constants.h"
#include "korvane/rules/fills/close_passes.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::fills {

using ledger::CombineDetailRecord;
using ledger::PositionDetailRecord;

void book_close_profit(PositionDetailRecord& d, int q, double P, double M,
                       const std::string& TradingDay) {
  // Two lots bought at 100 on an earlier day, last settled at 105 and closed at 110 with
  // multiplier 10 add 100 by date and 200 by trade. Opened today, they add 200 to both.
  const double base = d.OpenDate == TradingDay ? d.OpenPrice : d.LastSettlementPrice;
  if (d.Direction == ctp::THOST_FTDC_D_Buy) {
    d.CloseProfitByDate += q * (P - base) * M;
    d.CloseProfitByTrade += q * (P - d.OpenPrice) * M;
  } else if (d.Direction == ctp::THOST_FTDC_D_Sell) {
    d.CloseProfitByDate += q * (base - P) * M;
    d.CloseProfitByTrade += q * (d.OpenPrice - P) * M;
  }
}

CloseOutcome close_fill(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                        const ledger::InstrumentBook& instruments, const ledger::TradeRecord& t,
                        const ledger::InstrumentRecord& ins, const std::string& TradingDay,
                        CloseTerms terms) {
  CloseOutcome out;
  out.unmatched = t.Volume;
  const CloseRules rules = close_rules(t.ExchangeID);
  if (rules == CloseRules::None) return out;
  const bool shfe = rules == CloseRules::ShfeLike;
  // The candidates, every one gathered before the first pass changes anything (a record that
  // cannot be ranked fails the close before it has booked a lot); later passes see the records
  // as earlier ones left them.
  const DetailCandidates found =
      detail_candidates(details, t.InstrumentID, t.Direction, [&](const std::string& OpenDate) {
        return !shfe || date_admits(t.OffsetFlag, OpenDate, TradingDay);
      });
  // The other rules return before the combination pass, so their key list stays empty.
  const std::vector<std::string> keys =
      rules == CloseRules::DceLike || rules == CloseRules::Czce
          ? combine_candidates(combine_details, instruments, t.InstrumentID, t.Direction,
                               [](const ledger::CombineDetailRecord&) { return true; })
          : std::vector<std::string>{};
  const ClosePrice at{t.Price, static_cast<double>(ins.VolumeMultiple)};
  const bool option = ins.is_option();
  if (rules != CloseRules::Czce) {
    const bool dce = rules == CloseRules::DceLike;
    out.unmatched =
        detail_pass(details, found.all,
                    dce ? &PositionDetailRecord::TimeFirstVolume : &PositionDetailRecord::Volume,
                    t.Volume, {.margins = !dce, .profits = !option, .settle = terms.settle}, at,
                    TradingDay);
    if (!dce) return out;
  }
  const bool czce = rules == CloseRules::Czce;
  // This pass starts again from the whole trade volume, because the DCE pass above consumed
  // TimeFirstVolume and left Volume as it was. Profits are booked here for CZCE only; on DCE the
  // first pass has already booked them.
  int volume = detail_pass(details, found.single, &PositionDetailRecord::Volume, t.Volume,
                           {.margins = true, .profits = czce && !option, .settle = terms.settle},
                           at, TradingDay);
  out.unmatched = volume;
  // When single details cover the trade, ComTradeIDs stays empty and release_volume stays 0, so no
  // other leg is released.
  if (volume <= 0) return out;

  CombineTouch touched;
  out.unmatched = combination_pass(
      details, combine_details, keys, volume,
      {.option = option,
       .profits = czce,
       .clear_leg_margin = terms.clear_leg_margin,
       .settle = terms.settle},
      at,
      TradingDay, touched);
  out.ComTradeIDs = std::move(touched.ComTradeIDs);
  out.skipped = std::move(touched.skipped);
  // The other sides give up what the traded sides gave, no more: volume that found no
  // combination must not break one up.
  out.release_volume = volume - out.unmatched;
  // Counted after the passes, so only lots still held as legs remain: with 4 unmatched and 3 such
  // lots, uncombined is 3.
  if (out.unmatched > 0)
    out.uncombined = std::min(out.unmatched, combined_lots(details, t.InstrumentID, t.Direction));
  return out;
}

}  // namespace velmora::korvane::trader::fills
