// The position record the detail table gives (the session's `_get_position2`): the figures of the
// position record without its frozen volumes, commission rates and CTP-named ids, in an order of
// its own, then the frozen close volumes and the commission rates (an option's with its two
// exercise rates) after them.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::tables {

// One instrument's position as plain values. Start values tell an absent side apart: its lots and
// margins are 0, while its prices and profits are NaN because there is nothing to average or mark.
struct TablePositionRecord {
  int pos_long = 0;
  int pos_long_today = 0;
  // Lots opened before today, set as pos_long - pos_long_today, so the two parts add up to
  // pos_long.
  int pos_long_his = 0;
  // Opening price weighted by volume: 2 lots at 3500 and 1 at 3530 give 3510.
  double open_price_long = NAN;
  // The same average, but with lots from earlier days taken at their last settlement price.
  double position_price_long = NAN;
  int pos_short = 0;
  int pos_short_today = 0;
  int pos_short_his = 0;
  double open_price_short = NAN;
  double position_price_short = NAN;
  // Measured from position_price_long, whereas float_profit_long is measured from open_price_long.
  double position_profit_long = NAN;
  double float_profit_long = NAN;
  double position_profit_short = NAN;
  double float_profit_short = NAN;
  // Summed over all rows of the instrument, so it includes the rows of a side whose lots sum to 0,
  // though that side's own margin stays 0.
  double margin = 0.0;
  double exch_margin = 0.0;
  double margin_long = 0.0;
  double margin_short = 0.0;
  // The by-money rate, or the instrument record's own ratio when the looked-up long rate is NaN;
  // the per-lot amounts are then 0.
  double margin_rate_long = 0.0;
  double margin_rate_short = 0.0;
  double margin_volume_long = 0.0;
  double margin_volume_short = 0.0;
  std::string instrument_id;
  std::string exchange_id;
  std::string ins_class;
  double strike_price = NAN;
  // Taken from the ledger by a separate call, not from the detail rows.
  int short_frozen_today = 0;
  int long_frozen_today = 0;
  int short_frozen_his = 0;
  int long_frozen_his = 0;
  // Starts as default rates but is overwritten by the looked-up terms, which may leave it empty.
  std::optional<ledger::CommissionRates> commission = ledger::CommissionRates{};
  std::optional<ledger::StrikeRates> strike;

  using T = TablePositionRecord;
  // Ties each name to its member, in the order of declaration, with the two optional groups last.
  // A new member needs its own entry to be part of this list.
  static constexpr auto fields = std::make_tuple(
      core::field("pos_long", &T::pos_long), core::field("pos_long_today", &T::pos_long_today),
      core::field("pos_long_his", &T::pos_long_his),
      core::field("open_price_long", &T::open_price_long),
      core::field("position_price_long", &T::position_price_long),
      core::field("pos_short", &T::pos_short), core::field("pos_short_today", &T::pos_short_today),
      core::field("pos_short_his", &T::pos_short_his),
      core::field("open_price_short", &T::open_price_short),
      core::field("position_price_short", &T::position_price_short),
      core::field("position_profit_long", &T::position_profit_long),
      core::field("float_profit_long", &T::float_profit_long),
      core::field("position_profit_short", &T::position_profit_short),
      core::field("float_profit_short", &T::float_profit_short), core::field("margin", &T::margin),
      core::field("exch_margin", &T::exch_margin), core::field("margin_long", &T::margin_long),
      core::field("margin_short", &T::margin_short),
      core::field("margin_rate_long", &T::margin_rate_long),
      core::field("margin_rate_short", &T::margin_rate_short),
      core::field("margin_volume_long", &T::margin_volume_long),
      core::field("margin_volume_short", &T::margin_volume_short),
      core::field("instrument_id", &T::instrument_id), core::field("exchange_id", &T::exchange_id),
      core::field("ins_class", &T::ins_class), core::field("strike_price", &T::strike_price),
      core::field("short_frozen_today", &T::short_frozen_today),
      core::field("long_frozen_today", &T::long_frozen_today),
      core::field("short_frozen_his", &T::short_frozen_his),
      core::field("long_frozen_his", &T::long_frozen_his), core::optional_group(&T::commission),
      core::optional_group(&T::strike));
};

}  // namespace velmora::korvane::trader::tables
