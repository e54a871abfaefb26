// The answers of the live rate lookups as named values, the same for a Python caller and for a
// request served from the user's channel (accounting/rate_answers.h), and the live margin-rate
// answer, which carries the instrument's own ratios.
#pragma once

#include "core/named_values.h"
#include "korvane/rules/accounting/rate_answers.h"
#include "korvane/sessions/live/rate_lookups.h"

namespace velmora::korvane::trader {

using accounting::option_commission_answer;
using accounting::rates_answer;
using accounting::trade_cost_answer;

// The four margin rates and the instrument's two ratios.
inline core::NamedValues margin_answer(const SymbolMargin& m) {
  core::NamedValues out = rates_answer(m.rates);
  out.set("LongMarginRatio", m.LongMarginRatio);
  out.set("ShortMarginRatio", m.ShortMarginRatio);
  return out;
}

}  // namespace velmora::korvane::trader
