// The answers of the rate lookups as named values, whichever session answers them and whether a
// Python caller or a request served from the user's channel asks: the rates as floats, or every
// key at the integer 0 where no rate could be had.
#pragma once

#include <optional>
#include <type_traits>

#include "core/named_values.h"
#include "core/record.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::accounting {

// The rates in the record's key order; without rates, every key at the integer 0.
template <class R>
core::NamedValues rates_answer(const std::optional<R>& rates) {
  core::NamedValues out;
  core::for_each_field(rates ? *rates : R{}, [&](const char* name, const auto& v) {
    static_assert(std::is_same_v<std::decay_t<decltype(v)>, double>, "rates are floats");
    if (rates) {
      out.set(name, v);
    } else {
      out.set(name, 0LL);
    }
  });
  return out;
}

// An option's six commission rates, then its two exercise rates.
inline core::NamedValues option_commission_answer(const ledger::OptionCommRates& r) {
  core::NamedValues out = rates_answer(r.commission);
  for (auto& [k, v] : rates_answer(r.strike)) out.set(k, std::move(v));
  return out;
}

// An option's trade cost, then the six keys of the margin-rate answer, which it carries at 0.
inline core::NamedValues trade_cost_answer(const std::optional<ledger::OptionTradeCost>& cost) {
  core::NamedValues out = rates_answer(cost);
  for (auto& [k, v] : rates_answer(std::optional<ledger::MarginRates>())) out.set(k, std::move(v));
  out.set("LongMarginRatio", 0LL);
  out.set("ShortMarginRatio", 0LL);
  return out;
}

}  // namespace velmora::korvane::trader::accounting
