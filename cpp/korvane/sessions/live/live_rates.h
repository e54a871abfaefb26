// A live session's rate source: the rate lookups of rate_lookups.h, which answer from the rates
// cached in the instrument records and, on a miss and when block allows it, by one query to the
// front that the caller waits for. Zeros where a lookup answers none.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/sessions/live/rate_lookups.h"

namespace velmora::korvane::trader {

class TraderApi;

class LiveRates final : public accounting::RateSource {
 public:
  // An option's trade cost is asked at the rule's price, the underlying at 0, speculation; or,
  // when `asked` is given, with the caller's own query values, whatever price the rule names.
  LiveRates(TraderApi& s, bool block, std::optional<TradeCostQuery> asked = std::nullopt)
      : s_(s), block_(block), asked_(std::move(asked)) {}

  ledger::CommissionRates commission(const std::string& InstrumentID) override;
  ledger::OptionCommRates option_commission(const std::string& InstrumentID) override;
  ledger::MarginRates margin(const std::string& InstrumentID) override;
  ledger::OptionTradeCost option_trade_cost(const std::string& InstrumentID,
                                            double InputPrice) override;
  bool may_wait() const override { return block_; }

 private:
  TraderApi& s_;
  bool block_;
  std::optional<TradeCostQuery> asked_;
};

}  // namespace velmora::korvane::trader
