// The lookups and sorts that a trading session and a backtest answer alike, over the ledger each
// owns (a member `ledger`): bound on either class with the same signatures and help texts.
#pragma once

#include <nanobind/nanobind.h>

#include "bindings/korvane/roster.h"
#include "korvane/sessions/live/lookups_py.h"

namespace velmora::bindings {

// The two table sorts (trader_lookups.cpp): polars' own, on a table the caller hands in; the
// first argument, the session, is not read.
nanobind::object sort_by_datetime(nanobind::handle, nanobind::handle df, nanobind::handle date_col,
                                  nanobind::handle time_col);
nanobind::object sort_by_date(nanobind::handle, nanobind::handle df, nanobind::handle date_col);

template <class Session>
void bind_shared_lookups(const SessionClass& c) {
  namespace lookups_py = korvane::trader::lookups_py;
  using nanobind::handle;
  c.def("sort_by_datetime",
        "(self, df: polars.DataFrame, date_col: str = 'TradeDate', "
        "time_col: str = 'TradeTime') -> polars.DataFrame",
        "按日期列和时间列合成的时间升序排列表格,返回列与原表格相同的新表格", &sort_by_datetime);
  c.def("sort_by_date",
        "(self, df: polars.DataFrame, date_col: str = 'ExpireDate') -> polars.DataFrame",
        "按日期列升序排列表格并将该列转为日期;表格无行或含空日期时原样返回", &sort_by_date);
  c.def("get_symbol_trade", "(self, InstrumentID: str = '') -> list",
        "合约的成交单副本列表,InstrumentID为空时返回全部成交",
        [](Session& self, handle InstrumentID) {
          return lookups_py::get_symbol_trade(self.ledger, InstrumentID);
        });
  c.def("get_order_of_trade", "(self, trade_id: str) -> dict",
        "成交单所属的委托单副本;尚未找到时返回空字典", [](Session& self, handle trade_id) {
          return lookups_py::get_order_of_trade(self.ledger, trade_id);
        });
  c.def("sort_by_datetime_and_tradeid", "(self, data_list, trade_or_pos)",
        "按平仓匹配顺序排列记录:trade按成交日期时间和成交编号,pos按开仓日期和成交编号,其他按组合"
        "策略优先级、开仓日期、成交编号和组合成交编号;返回新列表,记录本身不变",
        [](Session& self, handle data_list, handle trade_or_pos) {
          return lookups_py::sort_by_datetime_and_tradeid(self.ledger, data_list, trade_or_pos);
        });
}

}  // namespace velmora::bindings
