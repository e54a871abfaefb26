// What the money rules ask of their caller besides the books: the instrument records, the rates
// and the latest quotes of the instruments involved. The rules never query anything themselves:
// a live session answers from its books and, where it may, from the trading front; a backtest
// from its own books and instrument fields. A rule asks for each instrument's rates once per
// call, and only for the figures it really needs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::accounting {

using ledger::CombineDetailRecord;
using ledger::CommissionRates;
using ledger::InstrumentRecord;
using ledger::MarginRates;
using ledger::OptionCommRates;
using ledger::OptionTradeCost;
using ledger::OrderRecord;
using ledger::TradeRecord;

// The rates of the instruments an account trades. Every answer is zeros (an option's commission:
// none) where no rate can be had; only the figures are answered, the instrument's own margin
// ratios stay in its instrument record. A source that may wait for the front on a miss must not
// be asked while data_lock is held.
class RateSource {
 public:
  virtual ~RateSource() = default;

  // The commission rates of a future or a spread leg.
  virtual CommissionRates commission(const std::string& InstrumentID) = 0;
  // An option's commission rates with its two exercise rates.
  virtual OptionCommRates option_commission(const std::string& InstrumentID) = 0;
  // The four margin rates (speculation) of a future or a spread leg.
  virtual MarginRates margin(const std::string& InstrumentID) = 0;
  // The trade cost of one option. The price is the one a query would be asked at; a cached trade
  // cost serves every price.
  virtual OptionTradeCost option_trade_cost(const std::string& InstrumentID, double InputPrice) = 0;
  // Whether a rate not at hand is asked of the front and waited for (a session's block).
  virtual bool may_wait() const = 0;
};

// An option's six commission rates without its exercise rates, zeros where none can be had.
inline CommissionRates option_commission_rates(RateSource& rates, const std::string& id) {
  return rates.option_commission(id).commission.value_or(CommissionRates{});
}

// The margin rates of one instrument as the fill and combination rules take them: a view of a
// rate source, which must outlive it.
using MarginLookup = std::function<MarginRates(const std::string& id)>;
inline MarginLookup margin_lookup(RateSource& rates) {
  return [&rates](const std::string& id) { return rates.margin(id); };
}

// The instrument record of an id, or nullptr when the instrument book has none. The pointer must
// stay valid until the rule returns: point into the book while holding its lock for the whole
// call, or into a copy the lookup keeps (InstrumentCopies).
using InstrumentLookup = std::function<const InstrumentRecord*(const std::string& id)>;

// The latest quote of an instrument, or none when it cannot be had.
using Quote = ctp::CThostFtdcDepthMarketDataField;
using QuoteLookup = std::function<std::optional<Quote>(const std::string& id)>;

}  // namespace velmora::korvane::trader::accounting
