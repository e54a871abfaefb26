// The counters of order behaviour that the exchanges watch, for one instrument or, for an
// option, for every option and future on the same underlying.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "core/record.h"
#include "korvane/rules/accounting/rate_source.h"
#include "korvane/rules/ledger/ledger.h"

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

// The counters under seven keys: what the table form and a backtest answer, which keep no split
// of the repeats into opening and closing orders.
struct UnsplitOrderRisk {
  int cancel_count = 0;
  int open_volume = 0;
  int order_count = 0;
  int self_trade_count = 0;
  int order_exe = 0;
  std::optional<OtrFixed> otr_fixed = OtrFixed{};
  std::optional<OtrMeasured> otr_measured;
  int repeat = 0;

  using T = UnsplitOrderRisk;
  static constexpr auto fields = std::make_tuple(
      core::field("cancel_count", &T::cancel_count), core::field("open_volume", &T::open_volume),
      core::field("order_count", &T::order_count),
      core::field("self_trade_count", &T::self_trade_count),
      core::field("order_exe", &T::order_exe), core::optional_group(&T::otr_fixed),
      core::optional_group(&T::otr_measured), core::field("repeat", &T::repeat));
};

// The trading session's counters: the seven, then the repeats split into opening and closing
// orders.
struct OrderRisk : UnsplitOrderRisk {
  int repeat_open = 0;
  int repeat_close = 0;
  static constexpr auto fields =
      std::tuple_cat(UnsplitOrderRisk::fields,
                     std::make_tuple(core::field("repeat_open", &OrderRisk::repeat_open),
                                     core::field("repeat_close", &OrderRisk::repeat_close)));
};

// Which orders count for an instrument that is no option: a plain id counts its own orders and
// those of the spreads that name it as a leg, a spread its own only; the empty id asks for the
// whole account, every order and every trade. An option counts the orders and trades of every
// instrument whose record names the same underlying; any other instrument counts only its own
// trades (a spread's trades do not count for its legs).
// Whether the orders of InstrumentID count for `asked` (no option).
bool counts_for(const std::string& asked, const std::string& InstrumentID);

// The counters every exchange's rule starts from, otr still at its default 0, and how many of the
// counted orders are done with a fill (the denominator of a measured ratio).
struct RiskCounts {
  OrderRisk risk;
  int has_volume_count = 0;
};
// The counters over the orders and trades that count for InstrumentID. An empty order
// book gives all zeros.
RiskCounts count_order_risk(std::span<const OrderRecord> orders,
                            std::span<const TradeRecord> trades, const std::string& InstrumentID,
                            const InstrumentLookup& instruments);

// The same counters over the ledger's books, found through their indexes and tallies: an
// instrument's own orders and trades are counted as the books keep them, without a walk over
// the day's book; a scope of several instruments walks only their orders and trades. The caller
// holds data_lock.
RiskCounts count_order_risk(const ledger::Ledger& books, const std::string& InstrumentID,
                            const InstrumentLookup& instruments);

// Sets otr to the measured ratio: executions per order done with a fill, less one.
void measure_otr(OrderRisk& r, double traded_orders);

// The counters of the trading session, with its exchanges' ratio. An id without instrument
// record counts as a future of an exchange that fixes no ratio: its otr is measured as on SHFE.
OrderRisk order_risk(std::span<const OrderRecord> orders, std::span<const TradeRecord> trades,
                     const std::string& InstrumentID, const InstrumentLookup& instruments);
// The same over the ledger's books (count_order_risk above); the caller holds data_lock.
OrderRisk order_risk(const ledger::Ledger& books, const std::string& InstrumentID,
                     const InstrumentLookup& instruments);

}  // namespace velmora::korvane::trader::accounting
