// Test access to the table forms of the position record over a ledger built from Python dicts,
// without a session or an exchange: the dictionary form, the form by sums and the form from the
// detail table over the same books and rates (every rate lookup listed as "kind:id"), and the
// revaluation of the detail table.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>

#include "bindings/coretest/fake_rates.h"
#include "bindings/coretest/from_dicts.h"
#include "bindings/coretest/gil_taking_rates.h"
#include "bindings/coretest/rate_maps.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/position_compute.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/mirrors.h"
#include "korvane/sessions/tables/detail_revaluation.h"
#include "korvane/sessions/tables/sum_position.h"
#include "korvane/sessions/tables/table_position.h"
#include "korvane/sessions/tables/trading_day.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace acc = velmora::korvane::trader::accounting;
namespace ledger = velmora::korvane::trader::ledger;
namespace tables = velmora::korvane::trader::tables;
using velmora::coretest::book_from;
using velmora::coretest::FakeRates;
using velmora::coretest::GilTakingRates;

namespace {

class TableBooks {
 public:
  // details: a list of detail dicts, each filed under its own key as the answer consumer files
  // it; the detail table is rebuilt from the book unless table_built is false.
  TableBooks(nb::handle instruments, nb::handle details, nb::handle combine_details,
             nb::handle quotes, nb::handle orders, std::optional<std::string> TradingDay,
             nb::handle margin, nb::handle commission, nb::handle trade_costs,
             nb::handle option_commission, bool table_built)
      : rates_(margin, commission, trade_costs, option_commission) {
    books_.ProductPropertyDict = book_from<ledger::InstrumentRecord>(instruments);
    for (nb::handle d : details) {
      auto r = core::from_dict<ledger::PositionDetailRecord>(d);
      books_.PositionDetailDict.set(ledger::mk_detail(r), r);
    }
    books_.PositionCombineDetailDict = book_from<ledger::CombineDetailRecord>(combine_details);
    books_.Quote = book_from<ledger::QuoteRecord>(quotes);
    books_.OrderDict.assign(book_from<ledger::OrderRecord>(orders));
    books_.TradingDay = std::move(TradingDay);
    if (table_built) books_.PositionDetailData = ledger::sorted_details(books_.PositionDetailDict);
  }

  // {"result": the record, "lookups": the rates asked for} of one form.
  nb::dict dictionary(const std::string& id) {
    return answer([&](FakeRates& r) {
      return acc::compute_position(books_, r, acc::book_quotes(books_), id);
    });
  }
  nb::dict by_sums(const std::string& id) {
    return answer([&](FakeRates& r) {
      return tables::position_by_sums(books_, r, acc::book_quotes(books_), id);
    });
  }
  nb::dict from_table(const std::string& id) {
    return answer([&](FakeRates& r) {
      GilTakingRates rates(r);
      return tables::position_from_table(books_, rates, acc::book_quotes(books_), id);
    });
  }

  void revalue(nb::handle quote, nb::handle VolumeMultiple, nb::handle LastPrice, nb::handle vol,
               nb::handle today, nb::handle buy, bool spaced) {
    tables::calculate_positiondetail(
        books_, quote, VolumeMultiple, LastPrice, vol, today, buy,
        spaced ? tables::TimingLine::Spaced : tables::TimingLine::Tuple);
  }

  // The detail table as the session's attribute shows it, and the funds record.
  nb::object table() const {
    if (!books_.PositionDetailData.built())
      return nb::module_::import_("polars").attr("DataFrame")();
    return velmora::korvane::kernel::to_table(books_.PositionDetailData.rows());
  }
  nb::dict funds() const { return core::to_dict(books_.AccountDict); }
  void set_funds(nb::handle funds) {
    books_.AccountDict = core::from_dict<ledger::AccountRecord>(funds);
  }

 private:
  template <class F>
  nb::dict answer(F&& compute) {
    nb::list lookups;
    FakeRates rates = rates_.fake(lookups);
    nb::dict out;
    try {
      out["result"] = velmora::korvane::kernel::key_error_on_unknown(
          [&] { return nb::object(core::to_dict(compute(rates))); });
    } catch (const tables::NoTradingDay& e) {
      throw nb::attribute_error(e.what());
    }
    out["lookups"] = lookups;
    return out;
  }

  ledger::Ledger books_;
  velmora::coretest::RateMaps rates_;
};

}  // namespace

void bind_tables_test(nb::module_& parent) {
  nb::module_ m = parent.def_submodule("tables", "the table forms over plain books");
  nb::class_<TableBooks>(m, "Books")
      .def(nb::init<nb::handle, nb::handle, nb::handle, nb::handle, nb::handle,
                    std::optional<std::string>, nb::handle, nb::handle, nb::handle, nb::handle,
                    bool>(),
           nb::arg("instruments"), nb::arg("details") = nb::list(),
           nb::arg("combine_details") = nb::dict(), nb::arg("quotes") = nb::dict(),
           nb::arg("orders") = nb::dict(), nb::arg("TradingDay").none() = nb::none(),
           nb::arg("margin") = nb::dict(), nb::arg("commission") = nb::dict(),
           nb::arg("trade_costs") = nb::dict(), nb::arg("option_commission") = nb::dict(),
           nb::arg("table_built") = true)
      .def("dictionary", &TableBooks::dictionary)
      .def("by_sums", &TableBooks::by_sums)
      .def("from_table", &TableBooks::from_table)
      .def("revalue", &TableBooks::revalue, nb::arg("quote"), nb::arg("VolumeMultiple"),
           nb::arg("LastPrice").none(), nb::arg("vol_gt0_expr"), nb::arg("is_today_expr"),
           nb::arg("buy_long"), nb::arg("spaced") = false)
      .def("table", &TableBooks::table)
      .def("funds", &TableBooks::funds)
      .def("set_funds", &TableBooks::set_funds);
}
