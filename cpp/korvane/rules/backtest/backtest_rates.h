// The rates of a backtest: no broker to ask, only the instrument records the engine's instrument
// information made. A future's (or a combination's) record carries two figures under the
// commission names: OpenRatioByMoney is its margin ratio, one figure for both sides, and
// OpenRatioByVolume its fee per contract, charged alike for opening, closing and closing today.
// An option's record carries its real commission ratios (and exercise ratios) and its trade cost
// (FixedMargin, MiniMargin, ...): its OpenRatioByMoney is a commission ratio, never a margin
// ratio, and its margin comes from the trade cost alone.
#pragma once

#include <string>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// The instrument record of an id; accounting::UnknownInstrument when the book does not hold it.
const ledger::InstrumentRecord& instrument_of(const ledger::InstrumentBook& instruments,
                                              const std::string& InstrumentID);

// Answers at once from the instrument book, which must stay unchanged while it is asked (the
// backtest fills it at construction and never changes it). An id the book does not hold, or a
// record without the figures asked, answers zeros (an option's commission: none), as every rate
// source does.
class BacktestRates final : public accounting::RateSource {
 public:
  explicit BacktestRates(const ledger::InstrumentBook& instruments) : instruments_(instruments) {}

  // Open, close and close-today: no ratio by money, the fee per contract by volume.
  ledger::CommissionRates commission(const std::string& InstrumentID) override;
  // The option's own eight ratios, as its record holds them.
  ledger::OptionCommRates option_commission(const std::string& InstrumentID) override;
  // The margin ratio by money on both sides, nothing per contract.
  ledger::MarginRates margin(const std::string& InstrumentID) override;
  // The option's own trade cost, whatever the price.
  ledger::OptionTradeCost option_trade_cost(const std::string& InstrumentID,
                                            double InputPrice) override;
  bool may_wait() const override { return false; }

 private:
  const ledger::InstrumentBook& instruments_;
};

}  // namespace velmora::korvane::backtest
