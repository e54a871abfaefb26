// TraderApi: the record lookups, the close-matching sort, the table sorts and
// the save thread as Python reaches them. The lookups and the sort are the
// ledger rules behind sessions/live/lookups_py.h; the two table sorts are polars'
// own, on tables the caller hands in.
#include <nanobind/nanobind.h>

#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trading_operations.h"
#include "core/gil.h"
#include "core/py_text.h"
#include "korvane/sessions/live/lookups_py.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
using velmora::korvane::trader::TraderApi;
namespace lookups_py = velmora::korvane::trader::lookups_py;

namespace velmora::bindings {

namespace {

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

nb::object polars() { return nb::module_::import_("polars"); }

// The column as text, so that dates read as integers parse like the same digits in text.
nb::object text_column(nb::handle name) {
  return polars().attr("col")(name).attr("cast")(polars().attr("String"));
}

}  // namespace

// The rows in the order of the date and time columns joined into one moment, strictly
// "%Y%m%d %H:%M:%S"; a null date or time sorts first. The columns stay as they were.
nb::object sort_by_datetime(nb::handle, nb::handle df, nb::handle date_col, nb::handle time_col) {
  core::refuse_uncarried(date_col, "date_col");
  core::refuse_uncarried(time_col, "time_col");
  nb::object pl = polars();
  nb::object joined = pl.attr("concat_str")(
      nb::make_tuple(text_column(date_col), text_column(time_col)), nb::arg("separator") = " ");
  nb::object moment =
      joined.attr("str")
          .attr("strptime")(pl.attr("Datetime"), "%Y%m%d %H:%M:%S", nb::arg("strict") = true)
          .attr("alias")("datetime");
  return df.attr("with_columns")(moment).attr("sort")("datetime").attr("drop")("datetime");
}

// The rows in the order of the date column, which becomes a column of dates. A table without
// rows, or with an empty date, which no calendar reads, comes back as it is.
nb::object sort_by_date(nb::handle, nb::handle df, nb::handle date_col) {
  core::refuse_uncarried(date_col, "date_col");
  if (nb::cast<bool>(df.attr("is_empty")())) return nb::borrow(df);
  nb::object dates = df.attr("get_column")(date_col).attr("unique")().attr("to_list")();
  int has_empty = PySequence_Contains(dates.ptr(), nb::str("").ptr());
  if (has_empty < 0) throw nb::python_error();
  if (has_empty) return nb::borrow(df);
  nb::object parsed =
      text_column(date_col)
          .attr("str")
          .attr("strptime")(polars().attr("Date"), "%Y%m%d", nb::arg("strict") = true)
          .attr("alias")(date_col);
  return df.attr("with_columns")(parsed).attr("sort")(date_col);
}

void bind_trader_lookups(const SessionClass& c) {
  c.def_function(
      "_save_data", "(self)",
      "保存线程:收到\"trade\"时重写成交、持仓明细和组合持仓明细文件,收到\"order\"时重写委托"
      "文件,收到\"exception\"时结束",
      nb::cpp_function(&TraderApi::save_data, release_gil()));
  c.def("get_symbol_order",
        "(self, InstrumentID: str = '', OrderStatus: str = '', CombOffsetFlag: str = '', "
        "Direction: str = '', OrderMemo: str = '') -> list",
        "按合约、状态(Alive/Finished)、开平(Open/Close)、方向(Buy/Sell)和委托备注筛选委托单,"
        "返回副本列表;参数为空时不筛选",
        [](TraderApi& self, nb::handle InstrumentID, nb::handle OrderStatus,
           nb::handle CombOffsetFlag, nb::handle Direction, nb::handle OrderMemo) {
          return lookups_py::get_symbol_order(self.ledger, InstrumentID, OrderStatus,
                                              CombOffsetFlag, Direction, OrderMemo);
        });
  c.def("get_id_order",
        "(self, InstrumentID: str, order_id: str, OrderMemo: str = '') -> Union[list, dict]",
        "order_id在委托簿中时返回该委托单;否则order_id为空时按合约和委托备注筛选,返回副本列表",
        [](TraderApi& self, nb::handle InstrumentID, nb::handle order_id, nb::handle OrderMemo) {
          return lookups_py::get_id_order(self.ledger, InstrumentID, order_id, OrderMemo);
        });
  c.def("get_trade_of_order", "(self, order_id: str) -> list",
        "委托单的全部成交单副本;成交尚未全部到达时返回空列表",
        [](TraderApi& self, nb::handle order_id) {
          return lookups_py::get_trade_of_order(self.ledger, order_id);
        });
}

}  // namespace velmora::bindings
