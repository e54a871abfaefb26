// Test access to the pre-trade checks of order entry over records built from Python dicts. A
// refusal is answered as its message with an empty time stamp and the request's text written
// as "REQ", so a test sees the whole message form; a pass is None.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <optional>
#include <string>
#include <vector>

#include "bindings/coretest/from_dicts.h"
#include "core/record_py.h"
#include "korvane/rules/market/comb_strategy.h"
#include "korvane/rules/entry/closable.h"
#include "korvane/rules/entry/funds_check.h"
#include "korvane/rules/entry/leg_checks.h"
#include "korvane/rules/entry/order_limits.h"
#include "korvane/rules/entry/price_checks.h"
#include "korvane/rules/entry/self_trade.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace ledger = velmora::korvane::trader::ledger;
namespace entry = velmora::korvane::trader::entry;
namespace market = velmora::korvane::trader::market;
namespace orders = velmora::korvane::trader::orders;

namespace {

// borrow does not check the type, so d must already be a dict. Fields whose keys are missing keep
// the defaults of OrderTicket or become empty strings, so a test needs to give only the keys its
// check reads.
entry::OrderTicket ticket_of(nb::handle d) {
  nb::dict req = nb::borrow<nb::dict>(d);
  entry::OrderTicket t;
  // A missing key reads as an empty string, but a key that is present must hold a str, since the
  // cast throws on anything else, None included.
  auto text = [&](const char* k) {
    return req.contains(k) ? nb::cast<std::string>(req[k]) : std::string();
  };
  t.InstrumentID = text("InstrumentID");
  t.ExchangeID = text("ExchangeID");
  t.Direction = text("Direction");
  t.Offset = text("Offset");
  // A Volume that is not a Python int is passed over instead of raising: for "3" or 2.5 the ticket
  // keeps its default Volume. check_parameters learns of such a value through separate arguments.
  if (req.contains("Volume") && nb::isinstance<nb::int_>(req["Volume"]))
    t.Volume = nb::cast<int>(req["Volume"]);
  // None counts as no price, the same as a missing key, and leaves the ticket's default
  // LimitPrice.
  if (req.contains("LimitPrice") && !req["LimitPrice"].is_none())
    t.LimitPrice = nb::cast<double>(req["LimitPrice"]);
  return t;
}

// An empty verdict is a pass and turns into None through the optional caster.
std::optional<std::string> said(const entry::Verdict& v) {
  if (!v) return std::nullopt;
  return v->message("", "REQ");
}

template <class R>
R rec(nb::handle d) {
  return core::from_dict<R>(d);
}

}  // namespace

void bind_order_checks_test(nb::module_& m) {
  nb::module_ o = m.def_submodule("orders", "The pre-trade checks of order entry.");
  o.def("is_multiple_of_decimal", &entry::is_multiple_of_decimal);
  // Without a price the one-argument overload runs and PriceTick goes unused, so
  // check_price(quote, 0.2) ignores the 0.2. Only an explicit price, 0.0 included, reaches the
  // overload that takes the tick.
  o.def(
      "check_price",
      [](nb::handle quote, double PriceTick, std::optional<double> price) {
        auto q = rec<ledger::QuoteRecord>(quote);
        return price ? entry::check_price(q, PriceTick, *price) : entry::check_price(q);
      },
      nb::arg("quote"), nb::arg("PriceTick") = 0.0, nb::arg("price") = nb::none());
  // The function returns the refusal itself, not an optional verdict, so the message is taken
  // directly and not through said.
  o.def("unknown_instrument",
        [](const std::string& id) { return entry::unknown_instrument(id).message("", "REQ"); });
  o.def("check_parameters", [](nb::handle req, nb::handle ins, nb::handle quote) {
    // Read from the dict and not from the ticket, because the ticket cannot hold a volume of the
    // wrong type. For "3" the check gets false as the type flag and the repr '3' with its quotes.
    // Unlike in ticket_of, a missing "Volume" raises a KeyError here.
    nb::object volume = nb::borrow<nb::dict>(req)["Volume"];
    return said(entry::check_parameters(
        ticket_of(req), nb::isinstance<nb::int_>(volume), nb::cast<std::string>(nb::repr(volume)),
        rec<ledger::InstrumentRecord>(ins), rec<ledger::QuoteRecord>(quote)));
  });
  o.def("check_limit_order", [](nb::handle req, nb::handle ins, nb::handle quote) {
    return said(entry::check_limit_order(ticket_of(req), rec<ledger::InstrumentRecord>(ins),
                                         rec<ledger::QuoteRecord>(quote)));
  });
  o.def("check_market_order", [](nb::handle req, nb::handle ins) {
    return said(entry::check_market_order(ticket_of(req), rec<ledger::InstrumentRecord>(ins)));
  });
  // The whole order book is given; the hook selects the own orders the check sees.
  o.def("check_self_trade", [](nb::handle req, nb::handle book, nb::handle quote) {
    // One ticket serves both the filter and the check, so the orders are selected for the same
    // request that is then judged.
    const auto t = ticket_of(req);
    const orders::OrderMatch match(entry::self_trade_filter(t));
    std::vector<ledger::OrderRecord> opposite;
    // Matching orders keep the sequence in which records yields them. When none match, the check
    // still runs, with an empty vector.
    for (auto& order : velmora::coretest::records<ledger::OrderRecord>(book))
      if (match(order)) opposite.push_back(order);
    return said(entry::check_self_trade(t, opposite, rec<ledger::QuoteRecord>(quote)));
  });
  o.def("order_legs", [](nb::handle req, nb::handle ins) {
    return entry::order_legs(ticket_of(req), rec<ledger::InstrumentRecord>(ins));
  });
  o.def("check_czce_leg", [](nb::handle req, const std::string& exchange_id, const std::string& leg,
                             nb::handle quote) {
    return said(
        entry::check_czce_leg(ticket_of(req), exchange_id, leg, rec<ledger::QuoteRecord>(quote)));
  });
  o.def(
      "leg_cost_price",
      [](nb::handle req, const std::string& leg, nb::handle quote) {
        std::optional<ledger::QuoteRecord> q;
        // None becomes a null pointer, which keeps "no quote at all" apart from a quote whose
        // fields are defaults. The pointer leads into q, which lives until the hook returns.
        if (!quote.is_none()) q = rec<ledger::QuoteRecord>(quote);
        auto r = entry::leg_cost_price(ticket_of(req), leg, q ? &*q : nullptr);
        // The price is returned even when there is a refusal, so a test can look at both; the
        // second item is None on a pass.
        return std::make_pair(r.price, said(r.refusal));
      },
      nb::arg("req"), nb::arg("leg"), nb::arg("quote").none());
  o.def(
      "available_funds",
      [](nb::handle account, double margins, double commissions) {
        ledger::AccountRecord a;
        // Only the ctp part of the account record is filled from the dict. With None the whole
        // record stays as constructed, which lets a test ask for the funds before any account data
        // is there.
        if (!account.is_none()) a.ctp = rec<velmora::ctp::CThostFtdcTradingAccountField>(account);
        return entry::available_funds(a, margins, commissions);
      },
      nb::arg("account").none(), nb::arg("margins"), nb::arg("commissions"));
  o.def("leg_need", [](nb::handle req, double LastPrice, nb::handle ins, nb::handle rates,
                       nb::handle position, nb::handle trade_cost) {
    // leg and pos need names of their own because LegCosts takes their addresses; both must stay
    // alive until leg_need has returned.
    const auto leg = rec<ledger::InstrumentRecord>(ins);
    const auto pos = rec<ledger::PositionRecord>(position);
    entry::LegCosts c{LastPrice, &leg, rec<ledger::CommissionRates>(rates), &pos,
                      rec<ledger::OptionTradeCost>(trade_cost)};
    return entry::leg_need(ticket_of(req), c);
  });
  o.def("check_funds",
        [](double need, double available) { return said(entry::check_funds(need, available)); });
  o.def(
      "leg_direction",
      [](nb::handle req, const std::string& leg, const std::string& leg1, bool second_opposite) {
        return entry::leg_direction(ticket_of(req), leg, leg1, second_opposite);
      },
      nb::arg("req"), nb::arg("leg"), nb::arg("leg1"), nb::arg("second_opposite") = true);
  // The answer has the form that leg_direction takes as second_opposite, and the defaults agree:
  // an undecided result is given as true here, and true is also that argument's default.
  o.def(
      "leg_two_opposite",
      [](const std::string& InstrumentID, nb::handle leg_one) {
        std::optional<ledger::InstrumentRecord> ins;
        // With None the strategy is judged from InstrumentID alone, as leg_two_opposite then gets
        // a null pointer for the first leg.
        if (!leg_one.is_none()) ins = rec<ledger::InstrumentRecord>(leg_one);
        return market::leg_two_opposite(market::comb_strategy(InstrumentID), ins ? &*ins : nullptr)
            .value_or(true);
      },
      nb::arg("InstrumentID"), nb::arg("leg_one").none());
  // The leg, its exchange and its direction are given apart from the request, so a single leg of a
  // spread can be checked against its own position while the ticket still describes the whole
  // order.
  o.def("check_closable", [](nb::handle req, const std::string& leg, const std::string& exchange,
                             const std::string& direction, nb::handle position) {
    return said(entry::check_closable(ticket_of(req), leg, exchange, direction,
                                      rec<ledger::PositionRecord>(position)));
  });
}
