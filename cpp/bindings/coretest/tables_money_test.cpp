// _coretest.money_tables: the table forms of the fee, frozen-amount, order-risk and lookup
// operations and their dictionary forms over one ledger built from Python dicts, without a
// session or an exchange: the order and trade books, their tables rebuilt as the start-up
// rebuilds them, the instruments, the quotes and the rates (every rate lookup listed as
// "kind:id").
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <functional>
#include <string>
#include <vector>

#include "bindings/coretest/fake_rates.h"
#include "bindings/coretest/from_dicts.h"
#include "bindings/coretest/gil_taking_rates.h"
#include "bindings/coretest/rate_maps.h"
#include "core/record_py.h"
#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/money_operations.h"
#include "korvane/rules/accounting/order_risk.h"
#include "korvane/rules/ledger/mirrors.h"
#include "korvane/rules/orders/trade_lookups.h"
#include "korvane/sessions/live/lookups_py.h"
#include "korvane/sessions/tables/table_frozen_commission.h"
#include "korvane/sessions/tables/table_frozen_margin.h"
#include "korvane/sessions/tables/table_frozen_pos.h"
#include "korvane/sessions/tables/table_lookups.h"
#include "korvane/sessions/tables/table_order_risk.h"
#include "korvane/sessions/tables/table_trade_commission.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace acc = velmora::korvane::trader::accounting;
namespace ledger = velmora::korvane::trader::ledger;
namespace orders = velmora::korvane::trader::orders;
namespace tables = velmora::korvane::trader::tables;
namespace lookups_py = velmora::korvane::trader::lookups_py;
using velmora::coretest::book_from;
using velmora::coretest::FakeRates;
using velmora::coretest::GilTakingRates;

namespace {

std::string text(nb::handle v) { return v.is_none() ? std::string() : nb::cast<std::string>(v); }

class MoneyBooks {
 public:
  // orders and trades: dicts of records by their book keys. Each order gets its trades_list
  // (and its fill price once they are all booked), as the trade-return processing gives it.
  // The tables are rebuilt from the books, the trades in time order, unless tables_built is
  // false (a session before its first rebuild).
  MoneyBooks(nb::handle instruments, nb::handle order_book, nb::handle trade_book,
             nb::handle quotes, nb::handle margin, nb::handle commission, nb::handle trade_costs,
             nb::handle option_commission, bool tables_built)
      : rates_(margin, commission, trade_costs, option_commission) {
    books_.ProductPropertyDict = book_from<ledger::InstrumentRecord>(instruments);
    books_.TradeDict.assign(book_from<ledger::TradeRecord>(trade_book));
    ledger::OrderedMap<ledger::OrderRecord> entries = book_from<ledger::OrderRecord>(order_book);
    for (auto& [k, o] : entries) orders::attach_trades(books_, o);
    books_.OrderDict.assign(std::move(entries));
    books_.Quote = book_from<ledger::QuoteRecord>(quotes);
    if (tables_built) {
      books_.OrderData = ledger::order_table(books_.OrderDict);
      books_.TradeData = ledger::in_time_order(ledger::trade_table(books_.TradeDict));
    }
  }

  // {"result": ..., "lookups": [...]} of the dictionary form of an operation.
  nb::dict dictionary(const std::string& name, nb::args a) {
    return answer([&](FakeRates& rates) -> nb::object {
      auto id = [&] { return a.size() > 0 ? text(a[0]) : std::string(); };
      if (name == "trade_commission")
        return nb::float_(
            acc::get_trade_commission(books_, rates, {id(), a.size() > 1 ? text(a[1]) : "", ""}));
      if (name == "frozen_margin")
        return nb::float_(acc::get_frozen_margin(books_, rates, acc::book_quotes(books_), id()));
      if (name == "frozen_commission")
        return nb::float_(
            acc::get_frozen_commission(books_, rates, acc::book_quotes(books_), id()));
      if (name == "frozen_pos") return core::to_dict(acc::get_frozen_pos(books_, id()));
      if (name == "order_risk") return core::to_dict(acc::get_order_risk(books_, id()));
      if (name == "order_risk_listed") {
        // The counters over plain lists of every order and trade, walked whole.
        const std::vector<ledger::OrderRecord> orders = ledger::order_rows(books_.OrderDict);
        const std::vector<ledger::TradeRecord> trades = ledger::trade_rows(books_.TradeDict);
        const ledger::InstrumentBook& book = books_.ProductPropertyDict;
        return core::to_dict(acc::order_risk(
            orders, trades, id(), [&book](const std::string& i) { return book.find(i); }));
      }
      if (name == "symbol_order")
        return lookups_py::get_symbol_order(books_, a[0], a[1], a[2], nb::none(), nb::none());
      if (name == "symbol_trade") return lookups_py::get_symbol_trade(books_, a[0]);
      if (name == "trade_of_order") return lookups_py::get_trade_of_order(books_, a[0]);
      throw nb::key_error(name.c_str());
    });
  }

  // The same of the table form.
  nb::dict table(const std::string& name, nb::args a) {
    return answer([&](FakeRates& fake) -> nb::object {
      GilTakingRates rates(fake);
      auto id = [&] { return a.size() > 0 ? text(a[0]) : std::string(); };
      if (name == "trade_commission")
        return nb::float_(
            tables::get_trade_commission2(books_, rates, id(), a.size() > 1 ? text(a[1]) : ""));
      if (name == "frozen_margin")
        return nb::float_(tables::get_frozen_margin2(books_, rates, id()));
      if (name == "frozen_commission")
        return nb::float_(tables::get_frozen_commission2(books_, rates, id()));
      if (name == "frozen_pos") return core::to_dict(tables::get_frozen_pos2(books_, id()));
      if (name == "order_risk") return core::to_dict(tables::get_order_risk2(books_, id()));
      if (name == "symbol_order") return tables::get_symbol_order2(books_, a[0], a[1], a[2]);
      if (name == "symbol_trade") return tables::get_symbol_trade2(books_, a[0]);
      if (name == "trade_of_order") return tables::get_trade_of_order2(books_, a[0]);
      throw nb::key_error(name.c_str());
    });
  }

  // An order's status and lots traded changed in the book, as an order return changes them.
  void restate_order(const std::string& order_id, const std::string& OrderStatus,
                     int VolumeTraded) {
    books_.OrderDict.update(order_id, [&](ledger::OrderRecord& o) {
      o.OrderStatus = OrderStatus.empty() ? '\0' : OrderStatus[0];
      o.VolumeTraded = VolumeTraded;
    });
  }

 private:
  nb::dict answer(const std::function<nb::object(FakeRates&)>& compute) {
    nb::list lookups;
    FakeRates rates = rates_.fake(lookups);
    nb::dict out;
    out["result"] = compute(rates);
    out["lookups"] = lookups;
    return out;
  }

  ledger::Ledger books_;
  velmora::coretest::RateMaps rates_;
};

}  // namespace

void bind_money_tables_test(nb::module_& parent) {
  nb::module_ m =
      parent.def_submodule("money_tables", "the table forms of the money and lookup operations");
  nb::class_<MoneyBooks>(m, "Books")
      .def(nb::init<nb::handle, nb::handle, nb::handle, nb::handle, nb::handle, nb::handle,
                    nb::handle, nb::handle, bool>(),
           nb::arg("instruments"), nb::arg("orders") = nb::dict(), nb::arg("trades") = nb::dict(),
           nb::arg("quotes") = nb::dict(), nb::arg("margin") = nb::dict(),
           nb::arg("commission") = nb::dict(), nb::arg("trade_costs") = nb::dict(),
           nb::arg("option_commission") = nb::dict(), nb::arg("tables_built") = true)
      .def("dictionary", &MoneyBooks::dictionary)
      .def("table", &MoneyBooks::table)
      .def("restate_order", &MoneyBooks::restate_order);
}
