// What forming and splitting an exchange combination share: the action the exchange reports,
// what the rules ask of their caller, and what they report back. The caller holds data_lock over
// one whole action; the margin rates must be at hand without a query, since the query-answer
// consumer needs that lock to deliver one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::combinations {

using CombAction = ctp::CThostFtdcCombActionField;

struct CombTerms {
  accounting::InstrumentLookup instruments;
  accounting::MarginLookup margins;  // futures legs only; an option leg keeps its own rates
  // Tells the lots opened today from earlier ones, which a split margins at the last settlement.
  std::string TradingDay;
};

struct CombOutcome {
  // Set when the action cannot be booked at all; nothing was changed.
  std::optional<std::string> refused;
  std::string ComTradeID;            // forming: the combination id the new records carry
  std::vector<std::string> skipped;  // records passed over, one line each
};

// How an exchange books the leg profits that move with the contracts.
enum class ProfitShare {
  zero,   // DCE, GFEX: the receiving detail starts at 0.0
  share,  // elsewhere: the moved contracts' share goes along, so forming and splitting keep the
          // account's profits whole
};
ProfitShare profit_share(const std::string& ExchangeID);

}  // namespace velmora::korvane::trader::combinations
