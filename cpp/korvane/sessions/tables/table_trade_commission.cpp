#include "korvane/sessions/tables/table_trade_commission.h"

#include <nanobind/nanobind.h>

#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/charge.h"
#include "korvane/sessions/tables/book_reads.h"
#include "korvane/sessions/tables/commission_terms.h"
#include "korvane/sessions/tables/polars_terms.h"
#include "korvane/sessions/tables/table_close_split.h"

namespace velmora::korvane::trader::tables {

namespace {

// The row conditions of one call.
struct Conditions {
  nb::object con, con_close, con_close_today, con_SHFE, con_long, con_short;
};

Conditions conditions(const std::string& InstrumentID, const std::string& TradeID) {
  Conditions c;
  c.con = pl::lit(nb::bool_(true));
  if (!InstrumentID.empty())
    c.con = c.con & pl::equals("InstrumentID", nb::str(InstrumentID.c_str()));
  if (!TradeID.empty()) c.con = c.con & pl::equals("TradeID", nb::str(TradeID.c_str()));
  nb::object con_open = pl::equals("OffsetFlag", "0");
  c.con_close = pl::differs("OffsetFlag", "0");
  c.con_close_today = pl::equals("OffsetFlag", "3");
  nb::object con_buy = pl::equals("Direction", "0");
  nb::object con_sell = pl::differs("Direction", "0");
  c.con_SHFE = pl::is_in("ExchangeID", {"SHFE", "INE"});
  // A position side: the long side is opened by buys and closed by sells, the short side the
  // other way round.
  c.con_long = (con_buy & con_open) | (con_sell & c.con_close);
  c.con_short = (con_sell & con_open) | (con_buy & c.con_close);
  return c;
}

// Opens at the open rates; closes on SHFE and INE by their flag; other closes get no value.
nb::object total_sum(const Conditions& c, const CommissionTerms& t) {
  nb::object volume = pl::col("Volume");
  nb::object price = pl::col("Price");
  auto at = [&](accounting::RatePair r) { return pl::charge(volume, price, t.VolumeMultiple, r); };
  nb::object by_flag = pl::when(c.con_close_today, at(accounting::close_today_rates(t.m)),
                                at(accounting::close_rates(t.m)));
  return pl::when(pl::equals("OffsetFlag", "0"), at(accounting::open_rates(t.m)),
                  pl::when_then(c.con_SHFE, by_flag));
}

// A side's split commission; none (the side holds the named trade as an open only) is nothing.
double side_commission(nb::handle trade_s_e, nb::handle side, const Conditions& c,
                       const std::string& TradeID, const CommissionTerms& t) {
  nb::object r =
      calculate_trade_commission2(trade_s_e, side, c.con_close, TradeID, t.VolumeMultiple, t.m);
  return r.is_none() ? 0.0 : nb::cast<double>(r);
}

}  // namespace

double get_trade_commission2(const ledger::Ledger& books, accounting::RateSource& rates,
                             const std::string& InstrumentID, const std::string& TradeID) {
  double commission = 0.0;
  nb::object table = frame_of(copied(books, [&] { return books.TradeData; }));
  if (pl::is_empty(table)) return commission;
  const Conditions c = conditions(InstrumentID, TradeID);
  nb::object trade = table.attr("filter")(c.con);
  if (pl::is_empty(trade)) return commission;
  accounting::InstrumentCopies instruments(books);
  for (const std::string& s : pl::distinct(trade, "InstrumentID")) {
    const std::optional<CommissionTerms> t =
        without_gil([&] { return commission_terms(instruments, rates, s); });
    if (!t) continue;
    nb::object of_s = pl::equals("InstrumentID", nb::str(s.c_str()));
    nb::object trade_s = trade.attr("filter")(of_s);
    commission += pl::total_sum(trade_s, total_sum(c, *t));
    // A named open is charged in full above.
    if (!TradeID.empty() && pl::is_empty(trade_s.attr("filter")(c.con_close))) continue;
    // The split weighs each close against every trade of the instrument.
    nb::object trade_s_e = table.attr("filter")(of_s & ~c.con_SHFE);
    if (pl::is_empty(trade_s_e)) continue;
    if (!TradeID.empty() && pl::is_empty(trade_s_e.attr("filter")(c.con))) continue;
    if (pl::is_empty(trade_s_e.attr("filter")(c.con_close))) continue;
    commission += side_commission(trade_s_e, c.con_long, c, TradeID, *t);
    commission += side_commission(trade_s_e, c.con_short, c, TradeID, *t);
  }
  return commission;
}

}  // namespace velmora::korvane::trader::tables
