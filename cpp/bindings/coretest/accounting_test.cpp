// Test access to the money rules over records built from Python dicts: instrument books, rates
// and quotes are given as dicts keyed by instrument id, and every lookup a rule makes is listed,
// so tests see which rates were asked for and how often.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bindings/coretest/fake_rates.h"
#include "bindings/coretest/from_dicts.h"
#include "core/record_py.h"
#include "korvane/rules/accounting/close_today_split.h"
#include "korvane/rules/accounting/frozen_commission.h"
#include "korvane/rules/accounting/frozen_margin.h"
#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/accounting/option_value.h"
#include "korvane/rules/accounting/order_risk.h"
#include "korvane/rules/accounting/trade_commission.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace acc = velmora::korvane::trader::accounting;

using velmora::coretest::by_id;
using velmora::coretest::records;

namespace {

// A local record of a market order carries no price: None in Python, NaN here.
std::vector<acc::OrderRecord> orders_of(nb::handle dicts) {
  // Rebuilds the order list by running from_dict on one dict at a time, then corrects the price
  // where the dict holds None. The records come out in the order the Python list gives them.
  std::vector<acc::OrderRecord> out;
  for (nb::handle d : dicts) {
    acc::OrderRecord o = core::from_dict<acc::OrderRecord>(d);
    nb::dict m = nb::borrow<nb::dict>(d);
    // An explicit None is the sole case overwritten here. {"LimitPrice": None} ends as NaN,
    // {"LimitPrice": 0.0} stays 0.0, and a dict without the key keeps what from_dict gave it. NaN
    // compares unequal even to itself, so code reading this price has to test it with std::isnan
    // rather than ==.
    if (m.contains("LimitPrice") && m["LimitPrice"].is_none())
      o.LimitPrice = std::numeric_limits<double>::quiet_NaN();
    out.push_back(std::move(o));
  }
  return out;
}

// The books and rates of one call: answers from the given dicts (zeros or none where a dict has
// no entry), each rate and quote asked for noted as "kind:id".
struct Books {
  // Lets a binding name just the dicts it has through designated initialisers; the rest stay null
  // handles and reach by_id as such. C++20 wants the names in declaration order, so a new field
  // also fixes where callers may write it.
  struct From {
    nb::handle instruments = {}, futures_rates = {}, option_rates = {}, margin_rates = {},
               trade_costs = {}, quotes = {};
  };
  explicit Books(const From& f)
      : instruments(by_id<acc::InstrumentRecord>(f.instruments)),
        quotes(by_id<acc::Quote>(f.quotes)),
        rates({"futures", "options", "margin", "option_cost"}, calls) {
    rates.commissions = by_id<acc::CommissionRates>(f.futures_rates);
    // Option rates are stored one level deeper than the other books: operator[] makes the entry
    // for the id and the dict's rates go into its commission part. Anything else in that entry
    // keeps its default.
    for (const auto& [id, r] : by_id<acc::CommissionRates>(f.option_rates))
      rates.option_commissions[id].commission = r;
    rates.margins = by_id<acc::MarginRates>(f.margin_rates);
    rates.trade_costs = by_id<acc::OptionTradeCost>(f.trade_costs);
  }

  std::map<std::string, acc::InstrumentRecord> instruments;
  std::map<std::string, acc::Quote> quotes;
  // Declared ahead of rates because members are built in declaration order and the rates
  // constructor is handed this list. If the two were swapped, rates would receive a list that does
  // not exist yet.
  nb::list calls;
  velmora::coretest::FakeRates rates;

  // The lambda keeps this, and the pointer it returns points into the instruments map, so the
  // Books object must stay alive and in place while a rule runs. An unknown id gives nullptr.
  // Instrument lookups are not noted in calls, unlike quotes.
  acc::InstrumentLookup instrument_lookup() const {
    return [this](const std::string& id) -> const acc::InstrumentRecord* {
      auto it = instruments.find(id);
      return it == instruments.end() ? nullptr : &it->second;
    };
  }

  acc::QuoteLookup quote_lookup() {
    return [this](const std::string& id) -> std::optional<acc::Quote> {
      // Noted before the search, so a quote that is not in the book is still listed. Asking for
      // "a" twice notes "quote:a" twice, whether or not it was found. This write is also why
      // quote_lookup is not const.
      rates.note("quote:" + id);
      auto it = quotes.find(id);
      if (it == quotes.end()) return std::nullopt;
      return it->second;
    };
  }
};

// Puts the list object itself in the dict, not a copy. The dict holds its own reference, so the
// list survives when the caller's Books goes out of scope.
nb::dict answer(nb::object result, const Books& b) {
  nb::dict d;
  d["result"] = result;
  d["lookups"] = b.calls;
  return d;
}

// The pointers aim at the elements of the vector passed in, so that vector must outlive the result
// and must not grow meanwhile. Callers need a named vector, not one that dies at the end of a
// statement.
std::vector<const acc::TradeRecord*> pointers(const std::vector<acc::TradeRecord>& trades) {
  std::vector<const acc::TradeRecord*> out;
  for (const auto& t : trades) out.push_back(&t);
  return out;
}

}  // namespace

void bind_accounting_test(nb::module_& parent) {
  nb::module_ m = parent.def_submodule("accounting", "the money rules over plain records");

  m.def("option_royalty", [](nb::handle instrument, double price) {
    return acc::option_royalty(core::from_dict<acc::InstrumentRecord>(instrument), price);
  });
  // Tests call this as option_magin; it runs acc::option_margin. Instrument and cost arrive
  // directly as dicts, so no Books is built and the answer is the bare number.
  m.def("option_magin", [](nb::handle instrument, double price, nb::handle cost) {
    return acc::option_margin(core::from_dict<acc::InstrumentRecord>(instrument), price,
                              core::from_dict<acc::OptionTradeCost>(cost));
  });

  m.def("calculate_trade_commission",
        [](nb::handle trades, const std::string& Direction, const std::string& OffsetFlag,
           const std::string& TradeID, double VolumeMultiple, nb::handle rates) {
          auto t = records<acc::TradeRecord>(trades);
          // The rule takes single characters while Python passes strings, so the first character
          // is used and the rest ignored: "03" acts as "0". An empty string makes at(0) throw
          // std::out_of_range, which nanobind raises as IndexError.
          return acc::calculate_trade_commission(pointers(t), Direction.at(0), OffsetFlag.at(0),
                                                 TradeID, VolumeMultiple,
                                                 core::from_dict<acc::CommissionRates>(rates));
        });

  // The default dicts in the nb::arg list are created once at registration and shared by all
  // calls, so the body must read them and never change them.
  m.def(
      "trade_commission",
      [](nb::handle trades, nb::handle instruments, nb::handle futures_rates,
         nb::handle option_rates, const std::string& InstrumentID, const std::string& TradeID,
         const std::string& trade_id) {
        Books b({.instruments = instruments,
                 .futures_rates = futures_rates,
                 .option_rates = option_rates});
        auto book = records<acc::TradeRecord>(trades);
        // The three ids fill the selector by position and are all strings, so a swap would compile
        // silently. The result is stored first, then answer wraps it with the lookups the rule
        // made.
        double r = acc::trade_commission(book, {InstrumentID, TradeID, trade_id},
                                         b.instrument_lookup(), b.rates);
        return answer(nb::float_(r), b);
      },
      nb::arg("trades"), nb::arg("instruments"), nb::arg("futures_rates") = nb::dict(),
      nb::arg("option_rates") = nb::dict(), nb::arg("InstrumentID") = "", nb::arg("TradeID") = "",
      nb::arg("trade_id") = "");

  m.def(
      "frozen_margin",
      [](nb::handle orders, nb::handle instruments, nb::handle margin_rates, nb::handle trade_costs,
         nb::handle quotes, nb::handle comb_details, const std::string& InstrumentID) {
        // option_rates and futures_rates are left out, so those books are built from null handles.
        // The object has to be a named local, since both lookups passed below refer back to it.
        Books b({.instruments = instruments,
                 .margin_rates = margin_rates,
                 .trade_costs = trade_costs,
                 .quotes = quotes});
        // Read with orders_of rather than records, so that a market order's None price reaches the
        // rule as NaN.
        auto book = orders_of(orders);
        auto details = records<acc::CombineDetailRecord>(comb_details);
        double r = acc::frozen_margin(book, InstrumentID, details, b.instrument_lookup(), b.rates,
                                      b.quote_lookup());
        return answer(nb::float_(r), b);
      },
      nb::arg("orders"), nb::arg("instruments"), nb::arg("margin_rates") = nb::dict(),
      nb::arg("trade_costs") = nb::dict(), nb::arg("quotes") = nb::dict(),
      nb::arg("comb_details") = nb::list(), nb::arg("InstrumentID") = "");

  m.def("pos_margin", [](nb::handle positions) {
    return acc::pos_margin(
        records<velmora::korvane::trader::ledger::BrokerPositionRecord>(positions));
  });

  m.def(
      "frozen_commission",
      [](nb::handle orders, nb::handle instruments, nb::handle futures_rates,
         nb::handle option_rates, nb::handle quotes, const std::string& InstrumentID) {
        Books b({.instruments = instruments,
                 .futures_rates = futures_rates,
                 .option_rates = option_rates,
                 .quotes = quotes});
        auto book = orders_of(orders);
        double r = acc::frozen_commission(book, InstrumentID, b.instrument_lookup(), b.rates,
                                          b.quote_lookup());
        return answer(nb::float_(r), b);
      },
      nb::arg("orders"), nb::arg("instruments"), nb::arg("futures_rates") = nb::dict(),
      nb::arg("option_rates") = nb::dict(), nb::arg("quotes") = nb::dict(),
      nb::arg("InstrumentID") = "");

  // Needs no lookups, so the answer is the plain record as a dict. The temporary order vector
  // lives until the whole expression ends, which covers the conversion by to_dict.
  m.def("frozen_pos", [](nb::handle orders, const std::string& InstrumentID) {
    return core::to_dict(acc::frozen_pos(orders_of(orders), InstrumentID));
  });

  m.def(
      "order_risk",
      [](nb::handle orders, nb::handle trades, nb::handle instruments,
         const std::string& InstrumentID) {
        Books b({.instruments = instruments});
        auto r = acc::order_risk(orders_of(orders), records<acc::TradeRecord>(trades), InstrumentID,
                                 b.instrument_lookup());
        // Returned without a "lookups" entry: the rule is given just the instrument lookup, and
        // that one notes nothing. With the default empty instruments dict it answers nullptr for
        // any id.
        return core::to_dict(r);
      },
      nb::arg("orders"), nb::arg("trades") = nb::list(), nb::arg("instruments") = nb::dict(),
      nb::arg("InstrumentID") = "");
}
