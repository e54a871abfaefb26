/*
 * Sums the margin of alive opening orders, instrument by instrument. get_frozen_margin2 takes
 * copies of the orders, turns them into a table and asks each instrument's record whether it is an
 * option. That choice decides which rates are fetched and whether future_amount or option_amount
 * builds the expression evaluated over the rows. All lookups happen before the expression is
 * built, so it holds plain numbers beside the table's columns.
 */
#include "korvane/sessions/tables/table_frozen_margin.h"

#include <nanobind/nanobind.h>

#include <cmath>
#include <optional>
#include <vector>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/orders/order_lookups.h"
#include "korvane/sessions/tables/book_reads.h"
#include "korvane/sessions/tables/polars_terms.h"

namespace velmora::korvane::trader::tables {

namespace {

nb::object buy() { return pl::equals("Direction", "0"); }

nb::object future_amount(const ledger::InstrumentRecord& ins, const ledger::MarginRates& m) {
  // The long by-money rate alone decides whether the by-money rates stand for both sides.
  const bool by_money = !std::isnan(m.LongMarginRatioByMoney);
  accounting::RatePair long_rates{by_money ? m.LongMarginRatioByMoney : ins.LongMarginRatio,
                                  m.LongMarginRatioByVolume};
  // The short side follows the long side's test: when the long by-money rate is NaN, a short
  // by-money rate is passed over even if it holds a number.
  accounting::RatePair short_rates{by_money ? m.ShortMarginRatioByMoney : ins.ShortMarginRatio,
                                   m.ShortMarginRatioByVolume};
  nb::object volume = pl::col("VolumeTotal");
  nb::object price = pl::price("LimitPrice");
  return pl::when(buy(), pl::charge(volume, price, ins.VolumeMultiple, long_rates),
                  pl::charge(volume, price, ins.VolumeMultiple, short_rates));
}

nb::object option_amount(const ledger::InstrumentRecord& ins, const ledger::OptionTradeCost& c) {
  nb::object volume = pl::col("VolumeTotal");
  nb::object premium = pl::price("LimitPrice") * nb::float_(ins.VolumeMultiple);
  nb::list margins;
  margins.append(premium + pl::lit(nb::float_(c.FixedMargin)));
  margins.append(pl::lit(nb::float_(c.MiniMargin)));
  // At a premium of 500 per lot, a FixedMargin of 300 and a MiniMargin of 1000, a sold lot holds
  // 1000 and a bought one 500. The horizontal maximum skips nulls, which is how a sold order
  // without a price still gets MiniMargin.
  nb::object margin = pl::module().attr("max_horizontal")(margins);
  return pl::when(buy(), volume * premium, volume * margin);
}

// The price an option's trade cost is asked at: its first sold order's, evaluated here, so that
// the lookup is never handed a column expression; none without a sold order.
std::optional<double> sold_price(nb::handle rows) {
  nb::object sold = rows.attr("filter")(~buy());
  if (pl::is_empty(sold)) return std::nullopt;
  nb::object priced = sold.attr("filter")(pl::price("LimitPrice").attr("is_not_null")());
  // A sold order without a price must still lead to a lookup, so 0.0 stands in here; returning
  // none would leave its margin on a default cost.
  return pl::is_empty(priced) ? 0.0 : pl::as_double(pl::first_value(priced, "LimitPrice"));
}

}  // namespace

double get_frozen_margin2(const ledger::Ledger& books, accounting::RateSource& rates,
                          const std::string& InstrumentID) {
  double margin = 0.0;
  const std::vector<ledger::OrderRecord> snapshot = without_gil([&] {
    return orders::get_symbol_order(books, {InstrumentID, "Alive", "Open", "", ""});
  });
  if (snapshot.empty()) return margin;
  nb::object order = kernel::to_table(snapshot);
  accounting::InstrumentCopies instruments(books);
  for (const std::string& s : pl::distinct(order, "InstrumentID")) {
    // The record is copied out as a value, so nothing below depends on the pointer that the lookup
    // returns.
    const std::optional<ledger::InstrumentRecord> ins = without_gil([&] {
      const ledger::InstrumentRecord* r = instruments(s);
      return r ? std::optional(*r) : std::nullopt;
    });
    if (!ins) continue;
    nb::object rows = order.attr("filter")(pl::equals("InstrumentID", nb::str(s.c_str())));
    nb::object amount;
    if (ins->is_option()) {
      const std::optional<double> price = sold_price(rows);
      // Without a sold order the default cost is harmless, because every row then takes the bought
      // branch, which does not read it.
      const ledger::OptionTradeCost cost =
          price ? without_gil([&] { return rates.option_trade_cost(s, *price); })
                : ledger::OptionTradeCost{};
      amount = option_amount(*ins, cost);
    } else {
      amount = future_amount(*ins, without_gil([&] { return rates.margin(s); }));
    }
    margin += pl::total_sum(rows, amount);
  }
  return margin;
}

}  // namespace velmora::korvane::trader::tables
