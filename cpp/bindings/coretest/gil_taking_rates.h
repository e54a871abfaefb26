// The fake rates of the test hooks for a rule that asks its rates without the GIL, as a live
// session's lookups may wait for the front: each question takes the GIL before the fake rates
// note it in their Python list.
#pragma once

#include <nanobind/nanobind.h>

#include <string>

#include "bindings/coretest/fake_rates.h"

namespace velmora::coretest {

class GilTakingRates final : public korvane::trader::accounting::RateSource {
 public:
  explicit GilTakingRates(FakeRates& rates) : rates_(rates) {}
  ledger::CommissionRates commission(const std::string& id) override {
    nb::gil_scoped_acquire gil;
    return rates_.commission(id);
  }
  ledger::OptionCommRates option_commission(const std::string& id) override {
    nb::gil_scoped_acquire gil;
    return rates_.option_commission(id);
  }
  ledger::MarginRates margin(const std::string& id) override {
    nb::gil_scoped_acquire gil;
    return rates_.margin(id);
  }
  ledger::OptionTradeCost option_trade_cost(const std::string& id, double InputPrice) override {
    nb::gil_scoped_acquire gil;
    return rates_.option_trade_cost(id, InputPrice);
  }
  bool may_wait() const override { return false; }

 private:
  FakeRates& rates_;
};

}  // namespace velmora::coretest
