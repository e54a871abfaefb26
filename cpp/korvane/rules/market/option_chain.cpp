/*
 * Groups the started options of one underlying into chains by expiry, and picks an option from a
 * chain by counting strikes. option_chains copies the matching records out of the table, so its
 * result does not depend on the table afterwards. pick_option sorts positions instead of rows and
 * translates back at the end, so its answers index the chain in the order the caller passed.
 */
#include "korvane/rules/market/option_chain.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "ctp/constants.h"
#include "korvane/rules/market/instrument_query.h"

namespace velmora::korvane::trader::market {

OptionChains option_chains(const std::vector<InstrumentRecord>& table,
                           const std::string& UnderlyingInstrID, const std::string& OptionsType) {
  std::vector<InstrumentRecord> chosen;
  for (const InstrumentRecord& r : table)
    if (r.UnderlyingInstrID == UnderlyingInstrID && r.InstLifePhase == ctp::THOST_FTDC_IP_Started &&
        of_option_kind(r, OptionsType))
      chosen.push_back(r);
  OptionChains out;
  // Has to come before the loop below, which moves the records out of chosen.
  out.dated = expiry_dated(chosen);
  // Eight-digit dates order as their text does; so do chains whose dates are
  // not all there.
  std::map<std::string, std::vector<InstrumentRecord>> by_expiry;
  // Records without a date share the empty key, which sorts ahead of every date and so forms the
  // first chain.
  for (InstrumentRecord& r : chosen) by_expiry[r.ExpireDate].push_back(std::move(r));
  for (auto& [date, chain] : by_expiry) {
    std::stable_sort(chain.begin(), chain.end(),
                     [](const InstrumentRecord& a, const InstrumentRecord& b) {
                       return a.StrikePrice < b.StrikePrice;
                     });
    out.chains.push_back(std::move(chain));
  }
  return out;
}

namespace {

enum class Kind { call, put, none };

// An empty list would count as calls; pick_option returns before it could ask.
Kind kind_of(const std::vector<ChainRow>& rows) {
  auto all = [&](const char* t) {
    return std::all_of(rows.begin(), rows.end(),
                       [&](const ChainRow& r) { return r.OptionsType == t; });
  };
  if (all("1")) return Kind::call;
  if (all("2")) return Kind::put;
  return Kind::none;
}

}  // namespace

OptionPick pick_option(const std::vector<ChainRow>& rows, double underlying_price,
                       long long price_level) {
  OptionPick pick;
  const std::size_t n = rows.size();
  if (n == 0) return pick;
  // Positions in ascending strike order, equal strikes in chain order.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rows[a].StrikePrice < rows[b].StrikePrice;
  });
  // Set before the checks below, so a chain mixing calls and puts still reports its highest
  // strike.
  pick.last = order.back();
  const Kind kind = kind_of(rows);
  const bool finite = std::isfinite(underlying_price) &&
                      std::all_of(rows.begin(), rows.end(),
                                  [](const ChainRow& r) { return std::isfinite(r.StrikePrice); });
  if (kind == Kind::none || !finite) return pick;

  auto strike = [&](std::size_t p) { return rows[order[p]].StrikePrice; };
  // t: the first strike at or above the price; n when every strike is below it.
  std::size_t t = 0;
  while (t < n && strike(t) < underlying_price) ++t;
  std::size_t atm;
  if (t == 0) {
    atm = 0;
  } else if (t == n) {
    atm = n - 1;
  } else {
    // With strikes 100, 110 and 120, a price of 105 is 5 from both neighbours and takes 100; a
    // price of 107 takes 110.
    atm = strike(t) - underlying_price >= underlying_price - strike(t - 1) ? t - 1 : t;
  }
  // Bounding the level first keeps the sum below from overflowing on extreme values.
  if (price_level > static_cast<long long>(n) || price_level < -static_cast<long long>(n))
    return pick;
  // From 110 in strikes 100, 110 and 120, level 1 leads to 100 for calls and 120 for puts.
  const long long k = kind == Kind::put ? static_cast<long long>(atm) + price_level
                                        : static_cast<long long>(atm) - price_level;
  // Steps that leave the chain leave spread empty as well as option.
  if (k < 0 || k >= static_cast<long long>(n)) return pick;
  pick.option = order[static_cast<std::size_t>(k)];
  // The strikes enclosing the price; at an edge, the outermost two there.
  if (n >= 2) {
    // For the same strikes, a price of 95 gives t = 0 and the pair 100 and 110; 125 gives t = 3
    // and the pair 110 and 120.
    const std::size_t upper = t == 0 ? 1 : (t == n ? n - 1 : t);
    pick.spread = strike(upper) - strike(upper - 1);
  }
  return pick;
}

}  // namespace velmora::korvane::trader::market
