// A rate source for the rule hooks: rates given as dicts keyed by instrument id, zeros (an
// option's commission: none) where a dict has no entry, and every question noted in `calls` as
// "<kind>:<id>" ("<kind>:<id>@<price>" for a trade cost) under the kind names the hook chooses,
// so tests see which rates a rule asked for and how often.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <map>
#include <string>
#include <utility>

#include "bindings/coretest/from_dicts.h"
#include "korvane/rules/accounting/rate_source.h"

namespace velmora::coretest {

namespace ledger = korvane::trader::ledger;

class FakeRates final : public korvane::trader::accounting::RateSource {
 public:
  // What each question is noted as.
  struct Kinds {
    std::string commission = "commission";
    std::string option_commission = "option_commission";
    std::string margin = "margin";
    std::string trade_cost = "trade_cost";
  };

  FakeRates(Kinds kinds, nb::list calls) : kinds_(std::move(kinds)), calls_(std::move(calls)) {}

  std::map<std::string, ledger::CommissionRates> commissions;
  std::map<std::string, ledger::OptionCommRates> option_commissions;
  std::map<std::string, ledger::MarginRates> margins;
  std::map<std::string, ledger::OptionTradeCost> trade_costs;

  void note(const std::string& call) { calls_.append(nb::str(call.c_str())); }

  ledger::CommissionRates commission(const std::string& id) override {
    return answer(commissions, kinds_.commission, id);
  }
  ledger::OptionCommRates option_commission(const std::string& id) override {
    return answer(option_commissions, kinds_.option_commission, id);
  }
  ledger::MarginRates margin(const std::string& id) override {
    return answer(margins, kinds_.margin, id);
  }
  ledger::OptionTradeCost option_trade_cost(const std::string& id, double InputPrice) override {
    return answer(trade_costs, kinds_.trade_cost,
                  id + "@" + nb::cast<std::string>(nb::str(nb::float_(InputPrice))), id);
  }
  bool may_wait() const override { return false; }

 private:
  template <class V>
  V answer(const std::map<std::string, V>& m, const std::string& kind, const std::string& asked,
           const std::string& id) {
    note(kind + ":" + asked);
    auto it = m.find(id);
    return it == m.end() ? V{} : it->second;
  }
  template <class V>
  V answer(const std::map<std::string, V>& m, const std::string& kind, const std::string& id) {
    return answer(m, kind, id, id);
  }

  Kinds kinds_;
  nb::list calls_;
};

}  // namespace velmora::coretest
