// The rates a test book is given, as dicts of rate records by instrument id, and the fake rates
// over them that note each question one form of an operation asks.
#pragma once

#include <nanobind/nanobind.h>

#include <map>
#include <string>

#include "bindings/coretest/fake_rates.h"
#include "bindings/coretest/from_dicts.h"

namespace velmora::coretest {

struct RateMaps {
  RateMaps(nb::handle margin, nb::handle commission, nb::handle trade_costs,
           nb::handle option_commission)
      : margins(by_id<ledger::MarginRates>(margin)),
        commissions(by_id<ledger::CommissionRates>(commission)),
        trade_costs(by_id<ledger::OptionTradeCost>(trade_costs)),
        option_commissions(by_id<ledger::OptionCommRates>(option_commission)) {}

  // Fresh fake rates answering from these maps, noting each question in lookups.
  FakeRates fake(nb::list lookups) const {
    FakeRates rates({}, std::move(lookups));
    rates.margins = margins;
    rates.commissions = commissions;
    rates.trade_costs = trade_costs;
    rates.option_commissions = option_commissions;
    return rates;
  }

  std::map<std::string, ledger::MarginRates> margins;
  std::map<std::string, ledger::CommissionRates> commissions;
  std::map<std::string, ledger::OptionTradeCost> trade_costs;
  std::map<std::string, ledger::OptionCommRates> option_commissions;
};

}  // namespace velmora::coretest
