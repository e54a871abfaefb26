/*
 * Turns an opening trade into book records. opening_margin prices the trade and opening_detail
 * builds the record; open_fill stores the two together, while open_leg_fill stores the detail with
 * zero margin, adds a combination detail and hands the margin back to the caller. Records go in
 * only under a free key.
 */
#include "korvane/rules/fills/open_fill.h"

#include <optional>

#include "ctp/constants.h"
#include "korvane/rules/ledger/combine_detail.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::fills {

namespace {

bool dce_like(const std::string& ExchangeID) { return ExchangeID == "DCE" || ExchangeID == "GFEX"; }

}  // namespace

OpenMargin opening_margin(const ledger::TradeRecord& t, const ledger::InstrumentRecord& ins,
                          const accounting::PositionTerms& rates, double option_margin) {
  const double V = t.Volume;
  const double P = t.Price;
  const double M = ins.VolumeMultiple;
  const bool long_side = t.Direction == ctp::THOST_FTDC_D_Buy;
  if (ins.is_option()) {
    if (long_side) return {};
    return {V * option_margin, V * option_margin};
  }
  // The per-lot amount enters only the first figure. For 2 lots at 4000, multiplier 10, rate 0.1
  // and 1 per lot, Margin is 2 × (4000 + 1) = 8002; with an exchange ratio of 0.08, ExchMargin is
  // 2 × 3200 = 6400.
  if (long_side)
    return {V * (P * M * rates.margin_rate_long + rates.margin_volume_long),
            V * (P * M * ins.LongMarginRatio)};
  return {V * (P * M * rates.margin_rate_short + rates.margin_volume_short),
          V * (P * M * ins.ShortMarginRatio)};
}

ledger::PositionDetailRecord opening_detail(const ledger::TradeRecord& t, const OpenMargin& m,
                                            const accounting::PositionTerms& rates) {
  ledger::PositionDetailRecord d;
  d.BrokerID = t.BrokerID;
  d.InvestorID = t.InvestorID;
  d.HedgeFlag = t.HedgeFlag;
  d.Direction = t.Direction;
  // release_one compares this date with the trading day to choose between the opening price and
  // the last settlement price.
  d.OpenDate = t.TradingDay;
  d.TradeID = t.TradeID;
  d.Volume = t.Volume;
  d.OpenPrice = t.Price;
  d.TradingDay = t.TradingDay;
  d.SettlementID = t.SettlementID;
  d.TradeType = t.TradeType;
  d.ExchangeID = t.ExchangeID;
  d.Margin = m.Margin;
  d.ExchMargin = m.ExchMargin;
  const bool long_side = t.Direction == ctp::THOST_FTDC_D_Buy;
  d.MarginRateByMoney = long_side ? rates.margin_rate_long : rates.margin_rate_short;
  d.MarginRateByVolume = long_side ? rates.margin_volume_long : rates.margin_volume_short;
  // The lot has not been through a settlement yet, so both prices start at the trade price.
  d.LastSettlementPrice = t.Price;
  d.SettlementPrice = t.Price;
  d.TimeFirstVolume = dce_like(t.ExchangeID) ? t.Volume : 0;
  d.InvestUnitID = t.InvestUnitID;
  d.SpecPosiType = '0';
  d.InstrumentID = t.InstrumentID;
  return d;
}

namespace {

// Stores d under its key unless the key is taken; true when stored.
bool store_new(ledger::DetailBook& details, ledger::PositionDetailRecord d) {
  // The key must be built before d is moved into the book.
  std::string key = ledger::mk_detail(d);
  if (details.contains(key)) return false;
  details.set(key, std::move(d));
  return true;
}

}  // namespace

bool open_fill(ledger::DetailBook& details, const ledger::TradeRecord& t,
               const ledger::InstrumentRecord& ins, const accounting::PositionTerms& rates,
               double option_margin, bool futures_margin_free) {
  const OpenMargin m = futures_margin_free && !ins.is_option()
                           ? OpenMargin{}
                           : opening_margin(t, ins, rates, option_margin);
  return store_new(details, opening_detail(t, m, rates));
}

// Margin and key are returned even when both records were already there, so the result does not
// tell the caller whether anything was stored.
OpenedLeg open_leg_fill(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                        const ledger::TradeRecord& t, const ledger::InstrumentRecord& ins,
                        const accounting::PositionTerms& rates, double option_margin,
                        const std::string& ComTradeID, const std::string& CombInstrumentID,
                        int LegID) {
  // The combination detail carries the margin; its leg detail none.
  store_new(details, opening_detail(t, OpenMargin{}, rates));
  OpenedLeg out;
  out.margin = opening_margin(t, ins, rates, option_margin);
  out.LegID = LegID;

  ledger::CombineDetailRecord c =
      ledger::combine_detail(t, {.ComTradeID = ComTradeID,
                                 .CombInstrumentID = CombInstrumentID,
                                 .InstrumentID = t.InstrumentID,
                                 .TradeID = t.TradeID,
                                 .Direction = t.Direction,
                                 .LegID = LegID,
                                 .TotalAmt = t.Volume,
                                 .OpenDate = t.TradingDay,
                                 .TradingDay = t.TradingDay,
                                 // The exchange states one money rate for the combination: the long
                                 // side's, whatever the leg.
                                 .MarginRateByMoney = rates.margin_rate_long});
  out.mk_combin = ledger::mk_combin(c);
  // A record already under the key stays as it is, so a repeated fill cannot restore lots that
  // release_one has since taken from TotalAmt.
  if (!combine_details.find(out.mk_combin)) combine_details.set(out.mk_combin, std::move(c));
  return out;
}

}  // namespace velmora::korvane::trader::fills
