/*
 * Turns a raw depth tick into a quote record in stages. volume_zero blanks the prices without
 * volume, measure_of finds the records the tick is measured by, and complete_tick fills in the
 * rest from them. The Measure hands the pointers it looked up from one stage to the next, and
 * complete_tick dereferences them unchecked, so ok() has to be tested in between. A spread's last
 * price is read from the quote book, so it is only as fresh as the leg quotes stored there.
 */
#include "korvane/rules/market/completion.h"

#include <cmath>

#include "ctp/constants.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::market {

using Tick = ctp::CThostFtdcDepthMarketDataField;

std::uint32_t prices_without_volume(double Volume, const double (&level_volumes)[10]) {
  // 0x7F sets bits 0 to 6, the seven day prices. The book levels follow from bit 7, so an empty
  // AskVolume1 (i = 1) sets bit 8, which is AskPrice1.
  std::uint32_t cleared = Volume == 0 ? 0x7Fu : 0u;
  for (int i = 0; i < 10; ++i)
    if (level_volumes[i] == 0) cleared |= 1u << (7 + i);
  return cleared;
}

void volume_zero(Tick& q) {
  // The members behind kVolumePrices and kLevelVolumes, in their order.
  static constexpr double Tick::*prices[17] = {
      &Tick::LastPrice,    &Tick::AveragePrice, &Tick::OpenPrice, &Tick::ClosePrice,
      &Tick::HighestPrice, &Tick::LowestPrice,  &Tick::Turnover,  &Tick::BidPrice1,
      &Tick::AskPrice1,    &Tick::BidPrice2,    &Tick::AskPrice2, &Tick::BidPrice3,
      &Tick::AskPrice3,    &Tick::BidPrice4,    &Tick::AskPrice4, &Tick::BidPrice5,
      &Tick::AskPrice5};
  const double levels[10] = {static_cast<double>(q.BidVolume1), static_cast<double>(q.AskVolume1),
                             static_cast<double>(q.BidVolume2), static_cast<double>(q.AskVolume2),
                             static_cast<double>(q.BidVolume3), static_cast<double>(q.AskVolume3),
                             static_cast<double>(q.BidVolume4), static_cast<double>(q.AskVolume4),
                             static_cast<double>(q.BidVolume5), static_cast<double>(q.AskVolume5)};
  const std::uint32_t cleared = prices_without_volume(q.Volume, levels);
  for (int i = 0; i < 17; ++i)
    if (cleared & (1u << i)) q.*prices[i] = NAN;
}

double average_price(const Tick& q, int VolumeMultiple, bool czce_per_unit) {
  // A turnover that volume_zero has made NaN comes with Volume 0, so it ends here too and never
  // reaches a division.
  if (q.Volume == 0 || q.Turnover == 0.0) return NAN;
  if (czce_per_unit && q.ExchangeID == "CZCE") return q.Turnover / q.Volume;
  // A turnover of 700000 over 20 lots with a multiplier of 10 gives 35000 a lot and 3500 a unit.
  return q.Turnover / q.Volume / VolumeMultiple;
}

const char* quote_class(const InstrumentRecord& ins, bool combinations) {
  if (ins.OptionsType == ctp::THOST_FTDC_CP_CallOptions) return "CALL";
  if (ins.OptionsType == ctp::THOST_FTDC_CP_PutOptions) return "PUT";
  if (combinations && ins.ProductClass == ctp::THOST_FTDC_PC_Combination) return "COMB";
  return "FUTURE";
}

void complete_quote(QuoteRecord& q, const InstrumentRecord& own, const InstrumentRecord& sizing,
                    const std::string& TradingDay, const LocalStamp& now) {
  // Replaces whatever average the tick brought. A spread is divided by its first leg's multiplier,
  // because sizing is that leg's record.
  q.AveragePrice = average_price(q, sizing.VolumeMultiple);
  q.TradingDay = TradingDay;
  q.price_decs = price_decimals(sizing.PriceTick);
  q.ins_class = quote_class(own);
  q.ActionDay = now.day();
  if (q.UpdateTime.empty()) q.UpdateTime = now.clock();
}

void complete_quote(QuoteRecord& q, const InstrumentRecord& own, const InstrumentRecord& sizing,
                    const std::string& TradingDay, std::time_t now) {
  LocalStamp stamp;
  stamp.set(now);
  complete_quote(q, own, sizing, TradingDay, stamp);
}

Measure measure_of(const std::string& InstrumentID, const ledger::InstrumentBook& instruments) {
  Measure m;
  m.own = instruments.find(InstrumentID);
  if (!m.own) {
    m.problem = "合约不在合约表中";
    return m;
  }
  // For a spread this is only provisional: the lookup of the first leg below replaces it and may
  // leave it null.
  m.sizing = m.own;
  if (!is_spread(InstrumentID)) return m;
  m.legs = spread_legs(InstrumentID);
  if (!m.legs) {
    m.problem = "套利合约代码不是两条腿";
    return m;
  }
  // A spread is sized by its first leg: its contract multiplier and tick.
  m.sizing = instruments.find(m.legs->first);
  if (!m.sizing) m.problem = "套利合约的第一腿不在合约表中";
  return m;
}

std::optional<double> spread_last_price(const std::pair<std::string, std::string>& legs,
                                        const ledger::QuoteBook& quotes) {
  const QuoteRecord* q1 = quotes.find(legs.first);
  // The second lookup runs only when the first succeeded, so q2 alone tells whether both quotes
  // are there.
  const QuoteRecord* q2 = q1 ? quotes.find(legs.second) : nullptr;
  if (!q2) return std::nullopt;
  return spread_last_price(*q1, *q2);
}

void complete_tick(QuoteRecord& q, const Measure& m, const ledger::QuoteBook& quotes,
                   const std::string& TradingDay, const LocalStamp& now) {
  q.ExchangeID = m.own->ExchangeID;
  q.ExchangeInstID = m.own->ExchangeInstID;
  if (m.legs) {
    // A NaN from the legs counts as a result and overwrites LastPrice; only a leg without a stored
    // quote leaves the tick's own price.
    if (std::optional<double> last = spread_last_price(*m.legs, quotes)) q.LastPrice = *last;
  }
  complete_quote(q, *m.own, *m.sizing, TradingDay, now);
}

}  // namespace velmora::korvane::trader::market
