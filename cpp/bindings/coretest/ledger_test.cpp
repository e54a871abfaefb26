// Test access to the ledger and the rules over it, without a session or an
// exchange: ledgers and records built from Python dicts, the tick completion,
// the valuation of position details, the broker margins of a position, and
// the second indexes of the books, the close splits the trade book counts against a replay, and
// the sums over the details the funds take after a fill.
#include "korvane/rules/ledger/ledger.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bindings/coretest/from_dicts.h"
#include "core/record_py.h"
#include "korvane/rules/accounting/broker_margins.h"
#include "korvane/rules/accounting/close_today_split.h"
#include "korvane/rules/accounting/fill_funds.h"
#include "korvane/rules/accounting/valuation.h"
#include "korvane/rules/market/completion.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace ledger = velmora::korvane::trader::ledger;
namespace market = velmora::korvane::trader::market;
namespace accounting = velmora::korvane::trader::accounting;

namespace {

using velmora::coretest::book_from;

template <class Book>
nb::dict dict_of(const Book& book) {
  nb::dict d;
  for (const auto& [k, r] : book) d[nb::str(k.data(), k.size())] = core::to_dict(r);
  return d;
}

nb::dict volume_zero(nb::handle tick) {
  auto q = core::from_dict<ledger::QuoteRecord>(tick);
  market::volume_zero(q);
  return core::to_dict(q);
}

nb::dict complete_quote(nb::handle tick, nb::handle own, nb::handle sizing,
                        const std::string& TradingDay, double now) {
  auto q = core::from_dict<ledger::QuoteRecord>(tick);
  auto o = core::from_dict<ledger::InstrumentRecord>(own);
  auto s = sizing.is_none() ? o : core::from_dict<ledger::InstrumentRecord>(sizing);
  market::complete_quote(q, o, s, TradingDay, static_cast<std::time_t>(now));
  return core::to_dict(q);
}

// (total, the detail book after valuation)
nb::tuple value_details(nb::handle details, nb::handle instruments, nb::handle quotes,
                        const std::string& TradingDay) {
  ledger::DetailBook book(book_from<ledger::PositionDetailRecord>(details));
  double total = accounting::value_details(book, book_from<ledger::InstrumentRecord>(instruments),
                                           book_from<ledger::QuoteRecord>(quotes), TradingDay);
  return nb::make_tuple(total, dict_of(book));
}

nb::dict broker_margins(nb::handle position, nb::handle broker, const std::string& id) {
  auto pos = core::from_dict<ledger::PositionRecord>(position);
  ledger::BrokerPositionBook book(book_from<ledger::BrokerPositionRecord>(broker));
  accounting::copy_broker_margins(pos, book, id);
  return core::to_dict(pos);
}

// A ledger driven from Python, to watch its second indexes.
struct TestLedger {
  ledger::Ledger books;

  void set_detail(const std::string& k, nb::handle r) {
    books.PositionDetailDict.set(k, core::from_dict<ledger::PositionDetailRecord>(r));
  }
  bool erase_detail(const std::string& k) { return books.PositionDetailDict.erase(k); }
  void assign_details(nb::handle d) {
    books.PositionDetailDict.assign(book_from<ledger::PositionDetailRecord>(d));
  }
  std::vector<std::string> details_of(const std::string& id) const {
    std::vector<std::string> keys;
    for (const auto* r : books.details_of(id)) keys.push_back(r->TradeID);
    return keys;
  }
  std::vector<std::string> detail_keys(const std::string& id) const {
    return books.PositionDetailDict.keys_by(id);
  }
  // Rewrites the named fields of a stored detail in place.
  bool update_detail(const std::string& k, nb::handle fields) {
    return books.PositionDetailDict.update(
        k, [&](ledger::PositionDetailRecord& r) { core::from_dict(fields, r); });
  }
  // The keys of the details of id that hold lots or an open profit, in book order.
  std::vector<std::string> held_detail_keys(const std::string& id) const {
    return books.PositionDetailDict.keys_by<ledger::HeldByInstrument>(id);
  }

  void set_instrument(const std::string& k, nb::handle r) {
    books.ProductPropertyDict.set(k, core::from_dict<ledger::InstrumentRecord>(r));
  }
  bool erase_instrument(const std::string& k) { return books.ProductPropertyDict.erase(k); }
  // (close_profit, position_profit, float_profit, option_value, unvalued) as a fill's funds
  // take them.
  std::tuple<double, double, double, double, std::vector<std::string>> detail_sums(
      bool lotless_profits) const {
    accounting::DetailSums s = accounting::detail_sums(books, lotless_profits);
    return {s.close_profit, s.position_profit, s.float_profit, s.option_value, s.unvalued};
  }

  void set_order(const std::string& k, nb::handle r) {
    books.OrderDict.set(k, core::from_dict<ledger::OrderRecord>(r));
  }
  // Rewrites the named fields of a stored order in place.
  bool update_order(const std::string& k, nb::handle fields) {
    return books.OrderDict.update(k, [&](ledger::OrderRecord& r) { core::from_dict(fields, r); });
  }
  bool erase_order(const std::string& k) { return books.OrderDict.erase(k); }
  std::optional<std::string> order_by_sys_id(const std::string& ExchangeID,
                                             const std::string& OrderSysID) const {
    const ledger::OrderRecord* r = books.order_by_sys_id(ExchangeID, OrderSysID);
    if (!r) return std::nullopt;
    return r->order_id;
  }

  void set_trade(const std::string& k, nb::handle r) {
    books.TradeDict.set(k, core::from_dict<ledger::TradeRecord>(r));
  }
  bool erase_trade(const std::string& k) { return books.TradeDict.erase(k); }

  // Every close of the book as (key, the commission by the split the book counted or None,
  // the commission by the replay of its instrument's trades or the replay's error). Today's
  // lots cost 1 each, earlier ones 1000, so the two commissions tell the splits apart.
  using SplitCheck =
      std::tuple<std::string, std::optional<double>, std::optional<double>, std::string>;
  std::vector<SplitCheck> close_splits() const {
    ledger::CommissionRates m;
    m.CloseTodayRatioByVolume = 1.0;
    m.CloseRatioByVolume = 1000.0;
    const ledger::TradeBook& book = books.TradeDict;
    std::vector<SplitCheck> out;
    for (std::size_t place = 0; place < book.size(); ++place) {
      const ledger::TradeRecord& t = book.at(place);
      if (t.OffsetFlag == '0') continue;
      std::optional<double> counted;
      if (auto today = book.tally<ledger::CloseSplitTally>().today_before(place))
        counted = accounting::split_close_commission(t, *today, 1.0, m);
      std::optional<double> replayed;
      std::string error;
      try {
        const char opens = t.Direction == '0' ? '1' : '0';
        for (const auto& c : accounting::close_charges(books.trades_of(t.InstrumentID), opens,
                                                       '0', 1.0, m))
          if (c.trade == &t) replayed = c.commission;
      } catch (const std::invalid_argument& e) {
        error = e.what();
      }
      out.emplace_back(book.key_at(place), counted, replayed, error);
    }
    return out;
  }

  void clear_connection_books() { books.clear_connection_books(); }
};

}  // namespace

void bind_ledger_test(nb::module_& m) {
  m.def("ledger_volume_zero", &volume_zero);
  m.def("ledger_complete_quote", &complete_quote, nb::arg("tick"), nb::arg("own"),
        nb::arg("sizing").none() = nb::none(), nb::arg("TradingDay"), nb::arg("now"));
  m.def("ledger_value_details", &value_details);
  m.def("ledger_broker_margins", &broker_margins);
  m.def("ledger_position_record",
        [](nb::handle d) { return core::to_dict(core::from_dict<ledger::PositionRecord>(d)); });
  nb::class_<TestLedger>(m, "Ledger")
      .def(nb::init<>())
      .def("set_detail", &TestLedger::set_detail)
      .def("erase_detail", &TestLedger::erase_detail)
      .def("keep_undo", [](TestLedger& l) { l.books.PositionDetailDict.keep_undo(); })
      .def("keep", [](TestLedger& l) { l.books.PositionDetailDict.keep(); })
      .def("undo", [](TestLedger& l) { l.books.PositionDetailDict.undo(); })
      .def("assign_details", &TestLedger::assign_details)
      .def("details_of", &TestLedger::details_of)
      .def("detail_keys", &TestLedger::detail_keys)
      .def("update_detail", &TestLedger::update_detail)
      .def("held_detail_keys", &TestLedger::held_detail_keys)
      .def("set_instrument", &TestLedger::set_instrument)
      .def("erase_instrument", &TestLedger::erase_instrument)
      .def("detail_sums", &TestLedger::detail_sums, nb::arg("lotless_profits") = false)
      .def("set_order", &TestLedger::set_order)
      .def("update_order", &TestLedger::update_order)
      .def("erase_order", &TestLedger::erase_order)
      .def("order_by_sys_id", &TestLedger::order_by_sys_id)
      .def("set_trade", &TestLedger::set_trade)
      .def("erase_trade", &TestLedger::erase_trade)
      .def("close_splits", &TestLedger::close_splits)
      .def("clear_connection_books", &TestLedger::clear_connection_books);
}
