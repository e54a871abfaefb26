// The counters of order behaviour that the exchanges watch, for one instrument or, for an
// option, for every option and future on the same underlying.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "core/record.h"
#include "korvane/trader/accounting/rate_source.h"

namespace velmora::korvane::trader::accounting {

// The order-to-trade ratio is a whole number where an exchange fixes it and a ratio where it is
// measured; exactly one of the two forms is set, and it shows under the one key "otr".
struct OtrFixed {
  int otr = 0;
  static constexpr auto fields = std::make_tuple(core::field("otr", &OtrFixed::otr));
};

struct OtrMeasured {
  double otr = 0.0;
  static constexpr auto fields = std::make_tuple(core::field("otr", &OtrMeasured::otr));
};

struct OrderRisk {
  int cancel_count = 0;
  int open_volume = 0;
  int order_count = 0;
  int self_trade_count = 0;
  int order_exe = 0;
  std::optional<OtrFixed> otr_fixed = OtrFixed{};
  std::optional<OtrMeasured> otr_measured;
  int repeat = 0;
  int repeat_open = 0;
  int repeat_close = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("cancel_count", &OrderRisk::cancel_count),
      core::field("open_volume", &OrderRisk::open_volume),
      core::field("order_count", &OrderRisk::order_count),
      core::field("self_trade_count", &OrderRisk::self_trade_count),
      core::field("order_exe", &OrderRisk::order_exe), core::optional_group(&OrderRisk::otr_fixed),
      core::optional_group(&OrderRisk::otr_measured), core::field("repeat", &OrderRisk::repeat),
      core::field("repeat_open", &OrderRisk::repeat_open),
      core::field("repeat_close", &OrderRisk::repeat_close));
};

// The counters over the orders and trades of InstrumentID. A future counts its own orders and
// those of the spreads that name it as a leg (never its options' orders), a spread its own orders
// only; both count the trades of the instrument itself; an option counts the orders and trades of
// every instrument whose record names the same underlying. An empty order book gives all zeros. An
// id without instrument record counts as a future of an exchange that fixes no ratio: its otr is
// measured as on SHFE.
OrderRisk order_risk(std::span<const OrderRecord> orders, std::span<const TradeRecord> trades,
                     const std::string& InstrumentID, const InstrumentLookup& instruments);

}  // namespace velmora::korvane::trader::accounting
