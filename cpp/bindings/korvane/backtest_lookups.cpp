// TraderBackTestApi: the record lookups and the order-risk counters as Python and the backtest's
// request channel reach them. Where a backtest's books answer as the trading session's do (the
// trades or orders of an instrument), the answers are the trading session's own, over the
// backtest's ledger; an order by its id, an order's trades and the order-risk counters are the
// backtest's (rules/backtest/book_lookups.h). The lookups both classes answer alike are bound
// from the trading operations' table (trading_operations.cpp).
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>
#include <utility>

#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/record_py.h"
#include "korvane/sessions/backtest/backtest_operations.h"
#include "korvane/rules/backtest/book_lookups.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/op_args.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/sessions/live/lookups_py.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;
namespace kernel = velmora::korvane::kernel;
namespace lookups_py = velmora::korvane::trader::lookups_py;
using bt::TraderBackTestApi;
using velmora::korvane::kernel::OpCall;
using velmora::korvane::kernel::OpResult;

namespace velmora::bindings {

namespace {

// A Python argument as a named value (a value of another kind as its text).
core::Value value_of(nb::handle h, const char* name) {
  return core::value_from_python(h, name, core::Unfit::AsText);
}

// The Python form of an answer made without the GIL; None for none.
template <class F>
nb::object answer(F&& f) {
  OpResult a = without_gil(std::forward<F>(f));
  return a ? a->to_python() : nb::none();
}

// The order stored under an order_id given as text; None for an id of another kind.
OpResult id_order_answer(TraderBackTestApi& s, const core::Value& order_id) {
  std::optional<std::string> id = kernel::filter_text(order_id);
  std::optional<korvane::trader::ledger::OrderRecord> o;
  if (id) o = bt::get_id_order(s.ledger, *id);
  return o ? kernel::record_message(std::move(*o)) : OpResult{};
}

OpResult trade_of_order_answer(TraderBackTestApi& s, const core::Value& order_id) {
  std::optional<std::string> id = kernel::filter_text(order_id);
  return kernel::reply(id ? bt::get_trade_of_order(s.ledger, *id)
                        : std::vector<korvane::trader::ledger::TradeRecord>{});
}

// The counters of an id given as text; None asks for the whole account.
OpResult order_risk_answer(TraderBackTestApi& s, const core::Value& InstrumentID) {
  return kernel::reply(bt::get_order_risk(s.ledger, kernel::instrument_text(InstrumentID)));
}

// ---- served from the request channel; a backtest's order lookups take no Direction

VELMORA_BACKTEST_OPERATION("get_symbol_trade", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return lookups_py::symbol_trade_answer(s.ledger, c.args.at(0));
});

VELMORA_BACKTEST_OPERATION("get_symbol_order", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return lookups_py::symbol_order_answer(s.ledger, c.args.at(0), c.args.at(1), c.args.at(2),
                                         core::Value{}, c.args.at(3));
});

VELMORA_BACKTEST_OPERATION("get_id_order", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return id_order_answer(s, c.args.at(1));
});

VELMORA_BACKTEST_OPERATION("get_trade_of_order", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return trade_of_order_answer(s, c.args.at(0));
});

VELMORA_BACKTEST_OPERATION("get_order_risk", [](TraderBackTestApi& s, OpCall& c) -> OpResult {
  return order_risk_answer(s, c.args.at(0));
});

}  // namespace

void bind_backtest_lookups(const SessionClass& c) {
  c.def("get_symbol_order",
        "(self, InstrumentID: str = '', OrderStatus: str = '', CombOffsetFlag: str = '', "
        "OrderMemo: str = '') -> list",
        "按合约、状态(Alive/Finished)、开平(Open/Close)和委托备注筛选委托单,返回副本列表;"
        "参数为空时不筛选",
        [](TraderBackTestApi& s, nb::handle InstrumentID, nb::handle OrderStatus,
           nb::handle CombOffsetFlag, nb::handle OrderMemo) {
          return lookups_py::get_symbol_order(s.ledger, InstrumentID, OrderStatus, CombOffsetFlag,
                                              nb::none(), OrderMemo);
        });
  c.def("get_id_order",
        "(self, InstrumentID: str, order_id: str, OrderMemo: str = '') -> Union[list, dict]",
        "order_id对应的委托单副本,不在委托簿中时返回None;InstrumentID和OrderMemo不参与查找",
        [](TraderBackTestApi& s, nb::handle, nb::handle order_id, nb::handle) {
          core::Value id = value_of(order_id, "order_id");
          return answer([&] { return id_order_answer(s, id); });
        });
  c.def("get_trade_of_order", "(self, order_id: str) -> list",
        "委托单成交时记下的成交单副本列表;order_id不在委托簿中时返回空列表",
        [](TraderBackTestApi& s, nb::handle order_id) {
          core::Value id = value_of(order_id, "order_id");
          return answer([&] { return trade_of_order_answer(s, id); });
        });
  c.def(
      "get_order_risk", "(self, InstrumentID: str = '') -> dict",
      "合约的报撤单统计:撤单次数、开仓手数、报单次数、自成交次数、报撤单笔数、报单成交比和重复报单"
      "次数;InstrumentID为空时统计全部委托和成交",
      [](TraderBackTestApi& s, nb::handle InstrumentID) {
        core::Value id = value_of(InstrumentID, "InstrumentID");
        return answer([&] { return order_risk_answer(s, id); });
      });
}

}  // namespace velmora::bindings
