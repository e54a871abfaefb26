/*
 * Counts an instrument's orders and trades, then settles the ratio by measurement or by a fixed
 * exchange rule.
 */
#include "korvane/rules/backtest/backtest_order_risk.h"

namespace velmora::korvane::backtest {

namespace {

// The ratio of counted orders none of which is done with a fill.
int fixed_otr(const std::string& InstrumentID, const std::string& exchange) {
  if (exchange == "SHFE" || exchange == "INE") return 1;
  // Tested before the CFFEX line, so T2412 on CFFEX gives 1 while IF2412 there gives 3.
  if (InstrumentID.find('T') != std::string::npos) return 1;
  if (exchange == "DCE" || exchange == "CZCE" || exchange == "GFEX" || exchange == "CFFEX")
    return 3;
  return 1;
}

}  // namespace

accounting::UnsplitOrderRisk backtest_order_risk(
    std::span<const ledger::OrderRecord> orders, std::span<const ledger::TradeRecord> trades,
    const std::string& InstrumentID, const accounting::InstrumentLookup& instruments) {
  accounting::RiskCounts counts =
      accounting::count_order_risk(orders, trades, InstrumentID, instruments);
  // A reference into counts, so the ratio set below lands in the record that is returned.
  accounting::OrderRisk& r = counts.risk;
  if (r.order_count != 0 && counts.has_volume_count != 0) {
    accounting::measure_otr(r, counts.has_volume_count);
  } else if (r.order_count != 0) {
    // An id without a record passes an empty exchange, which matches no exchange test and so
    // yields 1.
    const ledger::InstrumentRecord* ins = instruments(InstrumentID);
    r.otr_fixed = accounting::OtrFixed{fixed_otr(InstrumentID, ins ? ins->ExchangeID : "")};
  }
  return r;
}

}  // namespace velmora::korvane::backtest
