/*
 * Sums a commission over working orders with one polars expression per instrument.
 * get_frozen_commission2 copies the order table, filters it to alive orders and walks the distinct
 * instruments, fetching each one's terms. amount turns those terms into an expression that picks
 * the rate pair row by row, and its total is added to the running sum.
 */
#include "korvane/sessions/tables/table_frozen_commission.h"

#include <nanobind/nanobind.h>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/charge.h"
#include "korvane/sessions/tables/book_reads.h"
#include "korvane/sessions/tables/commission_terms.h"
#include "korvane/sessions/tables/polars_terms.h"

namespace velmora::korvane::trader::tables {

namespace {

// Off SHFE and INE the flag does not tell today's contracts from earlier ones: a close is held
// to the dearer of the two rates, money and volume each on its own.
accounting::RatePair larger_close_rates(const ledger::CommissionRates& m) {
  // Close rates of 0.0001 and 3 against close-today rates of 0.0002 and 0 give 0.0002 and 3, a
  // pair that neither rate set holds.
  return {accounting::larger(m.CloseRatioByMoney, m.CloseTodayRatioByMoney),
          accounting::larger(m.CloseRatioByVolume, m.CloseTodayRatioByVolume)};
}

nb::object amount(nb::handle con_SHFE, const CommissionTerms& t) {
  nb::object volume = pl::col("VolumeTotal");
  nb::object price = pl::price("LimitPrice");
  auto at = [&](accounting::RatePair r) { return pl::charge(volume, price, t.VolumeMultiple, r); };
  nb::object by_flag =
      pl::when(pl::equals("CombOffsetFlag", "3"), at(accounting::close_today_rates(t.m)),
               at(accounting::close_rates(t.m)));
  // The first matching branch wins, so opens are settled before the exchange is looked at, and
  // by_flag only ever decides between closes.
  return pl::module()
      .attr("when")(pl::equals("CombOffsetFlag", "0"))
      .attr("then")(at(accounting::open_rates(t.m)))
      .attr("when")(con_SHFE)
      .attr("then")(by_flag)
      .attr("otherwise")(at(larger_close_rates(t.m)));
}

}  // namespace

double get_frozen_commission2(const ledger::Ledger& books, accounting::RateSource& rates,
                              const std::string& InstrumentID) {
  double commission = 0.0;
  nb::object table = frame_of(copied(books, [&] { return books.OrderData; }));
  if (pl::is_empty(table)) return commission;
  nb::object con = pl::lit(nb::bool_(true));
  if (!InstrumentID.empty()) con = con & pl::equals("InstrumentID", nb::str(InstrumentID.c_str()));
  con = con & pl::is_in("OrderStatus", {"1", "3", "a"});
  nb::object order = table.attr("filter")(con);
  if (pl::is_empty(order)) return commission;
  nb::object con_SHFE = pl::is_in("ExchangeID", {"SHFE", "INE"});
  accounting::InstrumentCopies instruments(books);
  // Grouping by instrument means the terms are looked up once for each, however many orders it
  // has.
  for (const std::string& s : pl::distinct(order, "InstrumentID")) {
    const std::optional<CommissionTerms> t =
        without_gil([&] { return commission_terms(instruments, rates, s); });
    // Skips this instrument only; the others still add to the sum.
    if (!t) continue;
    nb::object rows = order.attr("filter")(pl::equals("InstrumentID", nb::str(s.c_str())));
    commission += pl::total_sum(rows, amount(con_SHFE, *t));
  }
  return commission;
}

}  // namespace velmora::korvane::trader::tables
