// The position record: what the account holds in one instrument or spread,
// long and short, today's and earlier lots, average prices, the volume tied
// up by working closing orders, profits at the mark price, margins and rates.
// A record of an instrument without position details holds the start values
// below: no volume, no prices (NaN), no margins. Its commission rates are
// always there; an option's record also carries the two exercise rates of its
// commission, after the rest.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include "core/record.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

struct PositionRecord {
  int pos_long = 0;
  int pos_long_today = 0;
  int pos_long_his = 0;
  double open_price_long = NAN;
  double position_price_long = NAN;
  int long_frozen_today = 0;
  int long_frozen_his = 0;
  int pos_short = 0;
  int pos_short_today = 0;
  int pos_short_his = 0;
  double open_price_short = NAN;
  double position_price_short = NAN;
  int short_frozen_today = 0;
  int short_frozen_his = 0;
  double position_profit_long = NAN;
  double float_profit_long = NAN;
  double position_profit_short = NAN;
  double float_profit_short = NAN;
  double margin = 0.0;
  double exch_margin = 0.0;
  double margin_long = 0.0;
  double margin_short = 0.0;
  double margin_rate_long = 0.0;
  double margin_rate_short = 0.0;
  double margin_volume_long = 0.0;
  double margin_volume_short = 0.0;
  std::string instrument_id;
  std::string exchange_id;
  std::string InstrumentID;
  std::string ExchangeID;
  std::string ins_class;
  double strike_price = NAN;  // an option's only
  // The commission rates of the position, merged in whole; always shown.
  std::optional<CommissionRates> commission = CommissionRates{};
  std::optional<StrikeRates> strike;

  using P = PositionRecord;
  static constexpr auto fields = std::make_tuple(
      core::field("pos_long", &P::pos_long), core::field("pos_long_today", &P::pos_long_today),
      core::field("pos_long_his", &P::pos_long_his),
      core::field("open_price_long", &P::open_price_long),
      core::field("position_price_long", &P::position_price_long),
      core::field("long_frozen_today", &P::long_frozen_today),
      core::field("long_frozen_his", &P::long_frozen_his), core::field("pos_short", &P::pos_short),
      core::field("pos_short_today", &P::pos_short_today),
      core::field("pos_short_his", &P::pos_short_his),
      core::field("open_price_short", &P::open_price_short),
      core::field("position_price_short", &P::position_price_short),
      core::field("short_frozen_today", &P::short_frozen_today),
      core::field("short_frozen_his", &P::short_frozen_his),
      core::field("position_profit_long", &P::position_profit_long),
      core::field("float_profit_long", &P::float_profit_long),
      core::field("position_profit_short", &P::position_profit_short),
      core::field("float_profit_short", &P::float_profit_short), core::field("margin", &P::margin),
      core::field("exch_margin", &P::exch_margin), core::field("margin_long", &P::margin_long),
      core::field("margin_short", &P::margin_short),
      core::field("margin_rate_long", &P::margin_rate_long),
      core::field("margin_rate_short", &P::margin_rate_short),
      core::field("margin_volume_long", &P::margin_volume_long),
      core::field("margin_volume_short", &P::margin_volume_short),
      core::field("instrument_id", &P::instrument_id), core::field("exchange_id", &P::exchange_id),
      core::field("InstrumentID", &P::InstrumentID), core::field("ExchangeID", &P::ExchangeID),
      core::field("ins_class", &P::ins_class), core::field("strike_price", &P::strike_price),
      core::optional_group(&P::commission), core::optional_group(&P::strike));
};

}  // namespace velmora::korvane::trader::ledger
