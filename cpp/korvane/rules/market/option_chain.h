// Option chains: the started options on one underlying, one chain per expiry
// date, and the pick of the option a number of strike steps away from the
// strike nearest to the underlying price.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::market {

using ledger::InstrumentRecord;

struct OptionChains {
  // In ascending expiry order; each in ascending strike order (equal strikes
  // keep their table order).
  std::vector<std::vector<InstrumentRecord>> chains;
  // Every expiry date is a date (see expiry_dated): the chains may show it as one.
  bool dated = false;
};

// The started options on UnderlyingInstrID of the table: calls for "CALL",
// puts for "PUT", both kinds for anything else. Throws as expiry_dated does.
OptionChains option_chains(const std::vector<InstrumentRecord>& table,
                           const std::string& UnderlyingInstrID, const std::string& OptionsType);

// One row of a chain as the pick reads it.
struct ChainRow {
  std::string OptionsType;  // "1" call, "2" put
  double StrikePrice = 0.0;
};

// Rows are positions in the chain as given.
struct OptionPick {
  std::optional<std::size_t> last;    // the row of the highest strike; none for an empty chain
  std::optional<std::size_t> option;  // the option chosen
  std::optional<double> spread;       // the strike step around the underlying price
};

// The option price_level strike steps from the strike nearest the
// underlying price (the lower one on a tie), into the money when positive:
// to higher strikes for puts, to lower ones for calls. A price above every
// strike makes the highest strike the nearest. The spread is the gap between
// the two strikes that enclose the price, or at the chain's edge the gap
// between its two outermost strikes. No option when the steps lead out of
// the chain, and none for a chain that cannot be ranked: calls and puts
// mixed, or strikes or a price that are not finite numbers.
OptionPick pick_option(const std::vector<ChainRow>& rows, double underlying_price,
                       long long price_level);

}  // namespace velmora::korvane::trader::market
