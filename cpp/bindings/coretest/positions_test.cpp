// Test access to the position rules over a ledger built from Python dicts, without a session or
// an exchange: the terms (kind and rates, every rate lookup listed as "kind:id"), the record of
// an instrument or spread, the marking of a cached record, and the spread's best prices.
#include "korvane/rules/accounting/positions.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bindings/coretest/fake_rates.h"
#include "bindings/coretest/from_dicts.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/accounting/position_marks.h"
#include "korvane/rules/combinations/comb_position.h"
#include "korvane/rules/combinations/comb_survey.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/market/spread_quote.h"
#include "korvane/sessions/live/served_combinations.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace acc = velmora::korvane::trader::accounting;
namespace ledger = velmora::korvane::trader::ledger;
namespace market = velmora::korvane::trader::market;
namespace combinations = velmora::korvane::trader::combinations;
using velmora::coretest::book_from;
using velmora::coretest::by_id;

namespace {

// One account's books and the rates its lookups answer (zeros where a dict has no entry).
class PositionBooks {
 public:
  // The four rate tables are turned into maps by id in the initialisers and are not changed
  // afterwards; the body fills the ledger. The books, by contrast, can be altered later through
  // add_detail, add_comb_leg, cache and mark, so the result of a call depends on those made before
  // it.
  PositionBooks(nb::handle instruments, nb::handle details, nb::handle combine_details,
                nb::handle broker, nb::handle quotes, std::optional<std::string> TradingDay,
                nb::handle margin, nb::handle commission, nb::handle trade_costs,
                nb::handle option_commission)
      : margin_(by_id<ledger::MarginRates>(margin)),
        commission_(by_id<ledger::CommissionRates>(commission)),
        trade_costs_(by_id<ledger::OptionTradeCost>(trade_costs)),
        option_commission_(by_id<ledger::OptionCommRates>(option_commission)) {
    books_.ProductPropertyDict = book_from<ledger::InstrumentRecord>(instruments);
    books_.PositionDetailDict.assign(book_from<ledger::PositionDetailRecord>(details));
    books_.PositionCombineDetailDict = book_from<ledger::CombineDetailRecord>(combine_details);
    books_.PositionDict.assign(book_from<ledger::BrokerPositionRecord>(broker));
    books_.Quote = book_from<ledger::QuoteRecord>(quotes);
    books_.TradingDay = std::move(TradingDay);
  }

  // A detail added under its own key, as the answer consumer files it.
  void add_detail(nb::handle d) {
    // The key is worked out from the record's own fields, so the caller gives none and cannot file
    // a detail under a key that disagrees with it.
    auto r = core::from_dict<ledger::PositionDetailRecord>(d);
    books_.PositionDetailDict.set(ledger::mk_detail(r), r);
  }

  // Works in the order terms, spread quote, position: the quote needs the second leg's scale from
  // the terms, and the computation needs both. The ledger is only read for this, and the lookups
  // list is new for each call, so it shows the questions of this call alone.
  nb::dict position(const std::string& id, nb::handle frozen, const std::string& spread_class,
                    bool buy_sell_only, bool margins_of_empty_details) {
    nb::list lookups;
    // Only the exact text "LegOne" selects that class. Any other text, the default "COMB" or a
    // misspelling alike, is taken as Comb without an error.
    const acc::PositionTerms terms = terms_of(
        id, lookups, spread_class == "LegOne" ? acc::SpreadClass::LegOne : acc::SpreadClass::Comb);
    const acc::FrozenPos f = frozen_of(frozen);
    std::optional<market::SpreadQuote> sq;
    // An '&' in the id marks a spread. For an id such as "SP a&b" the two leg ids are split off
    // and their quotes combined; for a plain id sq stays empty, and position_source is told so by
    // the empty optional.
    if (id.find('&') != std::string::npos) {
      auto [leg1, leg2] = acc::spread_leg_ids(id);
      sq = market::spread_quote_of(books_, leg1, leg2, terms.leg2_scale);
    }
    // One form goes to both position_source and compute_position, so the details are gathered and
    // summed under the same two switches.
    const acc::PositionForm form{buy_sell_only, margins_of_empty_details};
    ledger::PositionRecord r =
        acc::compute_position(id, terms, acc::position_source(books_, id, sq, form), f, form);
    nb::dict out;
    out["result"] = core::to_dict(r);
    out["lookups"] = lookups;
    return out;
  }

  // A listed spread valued from its legs' single-leg details.
  nb::dict comb_position(const std::string& id, bool best_price, nb::handle frozen) {
    // The class is fixed to Listed here, whereas position lets the caller choose between LegOne
    // and Comb. The id is split without first looking for an '&', so it has to be a spread's id.
    nb::list lookups;
    const acc::PositionTerms terms = terms_of(id, lookups, acc::SpreadClass::Listed);
    auto [leg1, leg2] = acc::spread_leg_ids(id);
    // The terms come first because their time_first_volume decides how the leg details are read.
    // Details and quotes are both fetched for the same leg1 and leg2, in that order.
    ledger::PositionRecord r = combinations::comb_position(
        id, terms, combinations::leg_details(books_, leg1, leg2, terms.time_first_volume),
        combinations::leg_quotes(books_, leg1, leg2), best_price, frozen_of(frozen));
    nb::dict out;
    out["result"] = core::to_dict(r);
    out["lookups"] = lookups;
    return out;
  }

  // A comb-leg answer record, and whether the front has answered the whole query of its leg.
  void add_comb_leg(nb::handle record, bool answered) {
    auto r = core::from_dict<ledger::CombLegRecord>(record);
    books_.comb_legs.add(r);
    // With answered false the record is filed but its leg is not marked, which sets up a query
    // still under way. The mark is kept per leg id, not per record.
    if (answered) books_.comb_legs.set_answered(r.LegInstrumentID);
  }

  // (the legs to look up, the survey) of the exchanges.
  nb::tuple survey(const std::vector<std::string>& exchanges) {
    // Both parts are computed from the same books and the same exchanges, so the legs still to be
    // looked up can be compared with what the survey makes of the books at that moment.
    nb::list todo;
    for (const std::string& leg : combinations::legs_to_look_up(books_, exchanges))
      todo.append(nb::str(leg.c_str()));
    return nb::make_tuple(todo, velmora::korvane::trader::survey_dict(
                                    combinations::survey_combinations(books_, exchanges)));
  }

  // Puts a record straight into the position cache without computing it, so a test can choose the
  // state that mark starts from.
  void cache(const std::string& id, nb::handle record) {
    books_.Position.set(id, core::from_dict<ledger::PositionRecord>(record));
  }

  // (marked, the cached record afterwards or None)
  nb::tuple mark(const std::string& id) {
    // Marking works on the ledger's own record, so the lookup has to come after it to show the new
    // state. The change stays in the books, and a second mark starts from the first one's result.
    bool marked = acc::mark_position(books_, id);
    const ledger::PositionRecord* p = books_.Position.find(id);
    // A null pointer means that no record is cached under this id. The dict is wrapped as
    // nb::object because both branches of the conditional need a common type.
    return nb::make_tuple(marked, p ? nb::object(core::to_dict(*p)) : nb::none());
  }

 private:
  // Joins the ledger's lookups with the prepared rates. The rates object is local and the lambda
  // refers to it, so the terms must be worked out before this method returns, as they are. The
  // caller's list is passed by reference and is filled on the way.
  acc::PositionTerms terms_of(const std::string& id, nb::list& lookups, acc::SpreadClass c) const {
    velmora::coretest::FakeRates rates = rates_noted_in(lookups);
    return velmora::korvane::kernel::key_error_on_unknown(
        [&] { return acc::position_terms(id, instrument_lookup(), rates, quote_lookup(), c); });
  }

  // None gives a value-initialised FrozenPos, so leaving the argument out means nothing beyond the
  // type's own defaults is frozen.
  static acc::FrozenPos frozen_of(nb::handle frozen) {
    return frozen.is_none() ? acc::FrozenPos{} : core::from_dict<acc::FrozenPos>(frozen);
  }

  // The lookup captures this and hands out what find returns from the ledger itself, so it must
  // not be kept longer than this object or used across a change to the books.
  acc::InstrumentLookup instrument_lookup() const {
    return [this](const std::string& id) { return books_.ProductPropertyDict.find(id); };
  }

  acc::QuoteLookup quote_lookup() const {
    // The return type is spelled out because the two returns differ, a record and nullopt, and
    // could not be deduced as one type. An unknown id gives an empty optional, not a default
    // quote.
    return [this](const std::string& id) -> std::optional<acc::Quote> {
      if (const ledger::QuoteRecord* q = books_.Quote.find(id)) return *q;
      return std::nullopt;
    };
  }

  // The rates the lookups answer, each question noted in lookups.
  velmora::coretest::FakeRates rates_noted_in(nb::list& lookups) const {
    velmora::coretest::FakeRates rates({}, lookups);
    // The tables are copied, so each call starts from the rates given at construction, whatever an
    // earlier call did with its own FakeRates.
    rates.margins = margin_;
    rates.commissions = commission_;
    rates.trade_costs = trade_costs_;
    rates.option_commissions = option_commission_;
    return rates;
  }

  ledger::Ledger books_;
  std::map<std::string, ledger::MarginRates> margin_;
  std::map<std::string, ledger::CommissionRates> commission_;
  std::map<std::string, ledger::OptionTradeCost> trade_costs_;
  std::map<std::string, ledger::OptionCommRates> option_commission_;
};

}  // namespace

void bind_positions_test(nb::module_& parent) {
  nb::module_ m = parent.def_submodule("positions", "the position rules over plain books");
  // Only instruments is required. Each book or rate table left out is an empty dict, so a test
  // names just the data its rule reads.
  nb::class_<PositionBooks>(m, "Books")
      .def(nb::init<nb::handle, nb::handle, nb::handle, nb::handle, nb::handle,
                    std::optional<std::string>, nb::handle, nb::handle, nb::handle, nb::handle>(),
           nb::arg("instruments"), nb::arg("details") = nb::dict(),
           nb::arg("combine_details") = nb::dict(), nb::arg("broker") = nb::dict(),
           nb::arg("quotes") = nb::dict(), nb::arg("TradingDay").none() = nb::none(),
           nb::arg("margin") = nb::dict(), nb::arg("commission") = nb::dict(),
           nb::arg("trade_costs") = nb::dict(), nb::arg("option_commission") = nb::dict())
      .def("add_detail", &PositionBooks::add_detail)
      .def("position", &PositionBooks::position, nb::arg("InstrumentID"),
           nb::arg("frozen").none() = nb::none(), nb::arg("spread_class") = "COMB",
           nb::arg("buy_sell_only") = false, nb::arg("margins_of_empty_details") = false)
      .def("comb_position", &PositionBooks::comb_position, nb::arg("InstrumentID"),
           nb::arg("best_price") = true, nb::arg("frozen").none() = nb::none())
      .def("add_comb_leg", &PositionBooks::add_comb_leg, nb::arg("record"),
           nb::arg("answered") = true)
      .def("survey", &PositionBooks::survey)
      .def("cache", &PositionBooks::cache)
      .def("mark", &PositionBooks::mark);

  // Needs no Books object: the two quotes are given directly. The default scale of 1.0 stands for
  // legs that need no scaling; the result is the pair of bid and ask.
  m.def(
      "spread_quote",
      [](nb::handle leg1, nb::handle leg2, double leg2_scale) {
        market::SpreadQuote s =
            market::spread_quote(core::from_dict<ledger::QuoteRecord>(leg1),
                                 core::from_dict<ledger::QuoteRecord>(leg2), leg2_scale);
        return nb::make_tuple(s.BidPrice1, s.AskPrice1);
      },
      nb::arg("leg1"), nb::arg("leg2"), nb::arg("leg2_scale") = 1.0);
  // Returns only the TradeIDs, in sorted order, which is enough to check the sequence. For details
  // T1 at 12 and T2 at 10, ascending gives T2, T1.
  m.def(
      "by_open_price",
      [](nb::handle details, bool ascending) {
        std::vector<ledger::PositionDetailRecord> d;
        for (nb::handle r : details) d.push_back(core::from_dict<ledger::PositionDetailRecord>(r));
        nb::list ids;
        for (const auto& r : combinations::by_open_price(std::move(d), ascending))
          ids.append(nb::str(r.TradeID.c_str()));
        return ids;
      },
      nb::arg("details"), nb::arg("ascending"));
  m.def("mark_price",
        [](nb::handle q) { return acc::mark_price(core::from_dict<ledger::QuoteRecord>(q)); });
}
