// Test access to the trade-booking rules over books built from Python dicts, without a session:
// opening fills, the close of a single-leg fill and the release of the combinations' other legs,
// and an exchange combination formed or split.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <algorithm>
#include <string>

#include "bindings/coretest/from_dicts.h"
#include "core/record_py.h"
#include "ctp/constants.h"
#include "korvane/rules/combinations/form_combination.h"
#include "korvane/rules/combinations/split_combination.h"
#include "korvane/rules/fills/close_fill.h"
#include "korvane/rules/fills/combination_close.h"
#include "korvane/rules/fills/open_fill.h"
#include "korvane/rules/fills/release_legs.h"
#include "korvane/rules/ledger/keys.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace acc = velmora::korvane::trader::accounting;
namespace ledger = velmora::korvane::trader::ledger;
namespace fills = velmora::korvane::trader::fills;
namespace combinations = velmora::korvane::trader::combinations;
using velmora::coretest::book_from;
using velmora::coretest::by_id;

namespace {

// Works on a book whose iteration yields key and record pairs; here it serves both the detail and
// the combination books. The dicts are built anew from the records, so a test sees the book as it
// stood at this call.
template <class Book>
nb::dict dicts_of(const Book& book) {
  nb::dict out;
  for (const auto& [k, r] : book) out[nb::str(k.c_str())] = core::to_dict(r);
  return out;
}

// Keeps order and duplicates; an empty vector gives an empty list, not None.
nb::list lines(const std::vector<std::string>& v) {
  nb::list out;
  for (const std::string& s : v) out.append(nb::str(s.c_str()));
  return out;
}

// The position's rates an opening reads, by their names in the position record.
acc::PositionTerms rates_from(nb::handle d) {
  acc::PositionTerms t;
  // A missing key counts as 0.0, so a test names just the rates it cares about:
  // {"margin_rate_long": 0.1} gives 0.1 and three zeros. A key that is present must hold a number,
  // as None would fail the cast. The borrow does no type check, so d has to be a dict already.
  auto get = [&](const char* k) {
    nb::dict m = nb::borrow<nb::dict>(d);
    return m.contains(k) ? nb::cast<double>(m[k]) : 0.0;
  };
  t.margin_rate_long = get("margin_rate_long");
  t.margin_rate_short = get("margin_rate_short");
  t.margin_volume_long = get("margin_volume_long");
  t.margin_volume_short = get("margin_volume_short");
  return t;
}

// Builds the book from the dicts, runs the rule once and returns the book's rows after it. The
// effect is to be read from the returned details.
nb::dict open_fill(nb::handle details, nb::handle trade, nb::handle instrument, nb::handle rates,
                   double option_margin) {
  ledger::DetailBook book(book_from<ledger::PositionDetailRecord>(details));
  bool stored = fills::open_fill(book, core::from_dict<ledger::TradeRecord>(trade),
                                 core::from_dict<ledger::InstrumentRecord>(instrument),
                                 rates_from(rates), option_margin);
  nb::dict out;
  // The rule's own answer, given beside the details; the book is returned whether this is true or
  // false.
  out["stored"] = stored;
  out["details"] = dicts_of(book);
  return out;
}

// The form of open_fill for one leg of a combination: the rule gets the combination book as well,
// and both books are returned as it leaves them, with the margins and the key it reports for the
// leg.
nb::dict open_leg_fill(nb::handle details, nb::handle combine_details, nb::handle trade,
                       nb::handle instrument, nb::handle rates, double option_margin,
                       const std::string& ComTradeID, const std::string& CombInstrumentID,
                       int LegID) {
  ledger::DetailBook book(book_from<ledger::PositionDetailRecord>(details));
  ledger::CombineDetailBook combine = book_from<ledger::CombineDetailRecord>(combine_details);
  fills::OpenedLeg leg =
      fills::open_leg_fill(book, combine, core::from_dict<ledger::TradeRecord>(trade),
                           core::from_dict<ledger::InstrumentRecord>(instrument), rates_from(rates),
                           option_margin, ComTradeID, CombInstrumentID, LegID);
  nb::dict out;
  out["details"] = dicts_of(book);
  out["combine_details"] = dicts_of(combine);
  out["Margin"] = leg.margin.Margin;
  out["ExchMargin"] = leg.margin.ExchMargin;
  out["mk_combin"] = leg.mk_combin;
  return out;
}

// The close of one trade, then the release of the other legs it broke, as one hold of the lock
// runs them; margins: the futures rates by instrument (zeros for one not given).
nb::dict close_fill(nb::handle instruments, nb::handle details, nb::handle combine_details,
                    nb::handle trade, const std::string& TradingDay, nb::handle margins) {
  // Has to outlive the calls below and keep its records in place: traded and the pointers handed
  // out by the first lookup in terms point into it.
  ledger::InstrumentBook ins = book_from<ledger::InstrumentRecord>(instruments);
  ledger::DetailBook book(book_from<ledger::PositionDetailRecord>(details));
  ledger::CombineDetailBook combine = book_from<ledger::CombineDetailRecord>(combine_details);
  auto rates = by_id<ledger::MarginRates>(margins);
  auto t = core::from_dict<ledger::TradeRecord>(trade);
  const ledger::InstrumentRecord* traded = ins.find(t.InstrumentID);
  // Raised before either book is touched, and needed because close_fill takes the record by
  // reference, so a null pointer can't be passed on.
  if (!traded) throw nb::key_error(t.InstrumentID.c_str());
  // Must run before the release, which takes its work from the ComTradeIDs gathered here and goes
  // on with the same two books.
  fills::CloseOutcome closed = fills::close_fill(book, combine, ins, t, *traded, TradingDay);
  nb::list lookups;
  // The lookups capture ins, rates and the lookups list by reference, so terms can't be kept past
  // this function. The second one appends to a Python list and so needs the GIL held while
  // release_legs runs.
  fills::ReleaseTerms terms{[&](const std::string& id) { return ins.find(id); },
                            [&](const std::string& id) {
                              // Noted before the search, so an instrument without rates is listed
                              // too, and one asked for twice appears twice. With rates for "a"
                              // alone, asking for "a" then "b" lists both, and "b" gets zeros.
                              lookups.append(nb::str(id.c_str()));
                              auto it = rates.find(id);
                              return it == rates.end() ? ledger::MarginRates{} : it->second;
                            },
                            t.ExchangeID == "CZCE", false, TradingDay};
  fills::ReleaseOutcome released = fills::release_legs(book, combine, closed.ComTradeIDs, terms);
  nb::dict out;
  out["details"] = dicts_of(book);
  out["combine_details"] = dicts_of(combine);
  out["unmatched"] = closed.unmatched;
  nb::list ids;
  // Each pair becomes an (id, leg) tuple, in the order the container yields them.
  for (const auto& [id, leg] : closed.ComTradeIDs) ids.append(nb::make_tuple(id, leg));
  out["ComTradeIDs"] = ids;
  out["release_volume"] = closed.release_volume;
  out["released"] = released.released;
  // What the close asked to release less what was released, never below zero: 5 asked and 3
  // released leaves 2, while 3 asked and 5 released gives 0 and not -2.
  out["unreleased"] = std::max(closed.release_volume - released.released, 0);
  out["legs_symbols"] = lines(released.legs_symbols);
  out["margin_lookups"] = lookups;
  // One list for both steps, the close's lines ahead of the release's, in the order the steps ran.
  nb::list skipped = lines(closed.skipped);
  for (const std::string& s : released.skipped) skipped.append(nb::str(s.c_str()));
  out["skipped"] = skipped;
  return out;
}

// The close of a combination order's trade on leg one; leg two closes in leg2_Direction's
// opposite side at price_leg2.
nb::dict combination_close(nb::handle instruments, nb::handle details, nb::handle combine_details,
                           nb::handle trade, const std::string& CombInstrumentID,
                           const std::string& leg2_Direction, double price_leg1, double price_leg2,
                           const std::string& TradingDay, nb::handle margins) {
  ledger::InstrumentBook ins = book_from<ledger::InstrumentRecord>(instruments);
  ledger::DetailBook book(book_from<ledger::PositionDetailRecord>(details));
  ledger::CombineDetailBook combine = book_from<ledger::CombineDetailRecord>(combine_details);
  auto rates = by_id<ledger::MarginRates>(margins);
  auto t = core::from_dict<ledger::TradeRecord>(trade);
  // The combination's id is split into its two leg ids, and both must be in the instruments given.
  const auto [one, two] = ledger::spread_legs(CombInstrumentID);
  const ledger::InstrumentRecord* ins_one = ins.find(one);
  const ledger::InstrumentRecord* ins_two = ins.find(two);
  // Checked before the books are handed to the rule. The error carries the whole combination id,
  // whichever leg is absent.
  if (!ins_one || !ins_two) throw nb::key_error(CombInstrumentID.c_str());
  // Holds a pointer to t and the instrument pointers, so t and ins must live until
  // close_combination returns. Leg one takes its direction from the trade; leg two takes the first
  // character of leg2_Direction, or NUL when that is empty.
  fills::ComboClose close{&t,
                          CombInstrumentID,
                          {ins_one, t.Direction, price_leg1},
                          {ins_two, leg2_Direction.empty() ? '\0' : leg2_Direction[0], price_leg2},
                          TradingDay};
  // Unlike in close_fill, the trade's exchange isn't tested and the rate lookups aren't listed for
  // the test; an instrument without rates still gets zeros.
  fills::ReleaseTerms terms{[&](const std::string& id) { return ins.find(id); },
                            [&](const std::string& id) {
                              auto it = rates.find(id);
                              return it == rates.end() ? ledger::MarginRates{} : it->second;
                            },
                            false, false, TradingDay};
  // Takes the release terms itself, so there is no separate release_legs call here as there is in
  // close_fill.
  fills::ComboCloseOutcome closed = fills::close_combination(book, combine, ins, close, terms);
  nb::dict out;
  out["details"] = dicts_of(book);
  out["combine_details"] = dicts_of(combine);
  // One value for each leg, leg one first, where close_fill reports a single value.
  out["unmatched"] = nb::make_tuple(closed.unmatched_leg_one, closed.unmatched_leg_two);
  out["legs_symbols"] = lines(closed.legs_symbols);
  out["skipped"] = lines(closed.skipped);
  return out;
}

// An accepted combination action booked as the order-return consumer books it: formed or split
// by its CombDirection; margins: the futures rates by instrument (zeros for one not given).
nb::dict comb_action(nb::handle instruments, nb::handle details, nb::handle combine_details,
                     nb::handle action, long long ComTradeID, nb::handle margins) {
  ledger::InstrumentBook ins = book_from<ledger::InstrumentRecord>(instruments);
  ledger::DetailBook book(book_from<ledger::PositionDetailRecord>(details));
  ledger::CombineDetailBook combine = book_from<ledger::CombineDetailRecord>(combine_details);
  auto rates = by_id<ledger::MarginRates>(margins);
  const auto rtn = core::from_dict<combinations::CombAction>(action);
  // Both lookups refer to ins and rates above, so those must outlive the action. A find is used so
  // that asking for an unknown instrument returns zeros without adding it to the map.
  const combinations::CombTerms terms{[&](const std::string& id) { return ins.find(id); },
                                      [&](const std::string& id) {
                                        auto it = rates.find(id);
                                        return it == rates.end() ? ledger::MarginRates{}
                                                                 : it->second;
                                      },
                                      ""};
  // Just the UnComb value splits; every other CombDirection, an unset one included, goes to the
  // forming rule. ComTradeID is passed to the forming alone, while the split gets the instrument
  // book instead.
  combinations::CombOutcome out =
      rtn.CombDirection == velmora::ctp::THOST_FTDC_CMDR_UnComb
          ? combinations::split_combination(book, combine, rtn, terms, ins)
          : combinations::form_combination(book, combine, rtn, ComTradeID, terms);
  nb::dict r;
  r["details"] = dicts_of(book);
  r["combine_details"] = dicts_of(combine);
  // None when the action wasn't refused, otherwise the reason as text. The books are returned in
  // both cases, so a test can compare them after a refusal. The nb::object wrapper gives both arms
  // of the conditional a common type.
  r["refused"] = out.refused ? nb::object(nb::str(out.refused->c_str())) : nb::none();
  r["skipped"] = lines(out.skipped);
  // After a split this is the caller's own argument, 0 if it was left out, since the split isn't
  // given it.
  r["ComTradeID"] = ComTradeID;
  return r;
}

}  // namespace

// Adds the hooks as the submodule "trades" of the module passed in. The argument names are part of
// what tests call by keyword, so renaming one breaks such calls.
void bind_trade_booking_test(nb::module_& m) {
  nb::module_ s = m.def_submodule("trades", "The trade-booking rules over books given as dicts.");
  s.def("open_fill", &open_fill, nb::arg("details"), nb::arg("trade"), nb::arg("instrument"),
        nb::arg("rates"), nb::arg("option_margin") = 0.0);
  // Here option_margin has no default and must be given, whereas open_fill takes it as 0.0 when
  // left out.
  s.def("open_leg_fill", &open_leg_fill, nb::arg("details"), nb::arg("combine_details"),
        nb::arg("trade"), nb::arg("instrument"), nb::arg("rates"), nb::arg("option_margin"),
        nb::arg("ComTradeID"), nb::arg("CombInstrumentID"), nb::arg("LegID"));
  // When margins is left out, by_id receives None rather than an empty dict; the same holds for
  // the two hooks below.
  s.def("close_fill", &close_fill, nb::arg("instruments"), nb::arg("details"),
        nb::arg("combine_details"), nb::arg("trade"), nb::arg("TradingDay"),
        nb::arg("margins") = nb::none());
  s.def("combination_close", &combination_close, nb::arg("instruments"), nb::arg("details"),
        nb::arg("combine_details"), nb::arg("trade"), nb::arg("CombInstrumentID"),
        nb::arg("leg2_Direction"), nb::arg("price_leg1"), nb::arg("price_leg2"),
        nb::arg("TradingDay"), nb::arg("margins") = nb::none());
  s.def("comb_action", &comb_action, nb::arg("instruments"), nb::arg("details"),
        nb::arg("combine_details"), nb::arg("action"), nb::arg("ComTradeID") = 0,
        nb::arg("margins") = nb::none());
}
