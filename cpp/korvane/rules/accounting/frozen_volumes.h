// Contracts of a position that working closing orders already hold, by side and age.
#pragma once

#include <span>
#include <string>
#include <tuple>

#include "core/record.h"
#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// Off SHFE and INE every frozen contract is in the today keys. For a spread the long keys are
// the long spread position (long first leg, short second leg).
struct FrozenPos {
  int short_frozen_today = 0;
  int long_frozen_today = 0;
  int short_frozen_his = 0;
  int long_frozen_his = 0;
  static constexpr auto fields =
      std::make_tuple(core::field("short_frozen_today", &FrozenPos::short_frozen_today),
                      core::field("long_frozen_today", &FrozenPos::long_frozen_today),
                      core::field("short_frozen_his", &FrozenPos::short_frozen_his),
                      core::field("long_frozen_his", &FrozenPos::long_frozen_his));
};

// The alive closing orders of every instrument that shares a leg with InstrumentID (the
// instrument itself, spreads with it as a leg, a spread's legs and other spreads sharing a leg),
// each booked on the side of InstrumentID that it closes.
FrozenPos frozen_pos(std::span<const OrderRecord> book, const std::string& InstrumentID);

// Whether the orders of an instrument touch the position of `asked`: their leg sets meet.
bool shares_leg(const std::string& asked, const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::accounting
