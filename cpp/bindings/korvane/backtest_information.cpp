// TraderBackTestApi: the quote of an instrument, the instrument queries and the callback router as
// Python reaches them; the request channel reaches the same functions
// (sessions/backtest/quote_snapshot.h, sessions/backtest/instrument_info.h).
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <string>
#include <utility>

#include "bindings/korvane/option_price.h"
#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/sessions/backtest/callback_router.h"
#include "korvane/sessions/backtest/instrument_info.h"
#include "korvane/sessions/backtest/quote_snapshot.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"

namespace nb = nanobind;
namespace bt = velmora::korvane::backtest;
using bt::TraderBackTestApi;

namespace velmora::bindings {

namespace {

// The instrument id is read from i by subscription, so any object that answers i["InstrumentID"]
// will do. It is copied into a std::string while the GIL is held, because the lookup below runs
// without it and must not touch i.
nb::object get_quote(TraderBackTestApi& s, nb::handle i) {
  const std::string id = instrument_text(i[nb::str("InstrumentID")], "InstrumentID");
  std::optional<bt::BacktestQuote> q = without_gil([&] { return bt::get_quote(s, id); });
  // The record becomes a dict only here, once without_gil has returned and Python objects may be
  // made again. An empty optional gives None.
  return q ? nb::object(core::to_dict(*q)) : nb::none();
}

nb::object get_symbols_info(TraderBackTestApi& s, nb::handle ProductID, nb::handle ExchangeID,
                            nb::handle ProductClass, nb::handle OptionsType) {
  // The braces fill the filter by position. The four values are all text, so two of them swapped
  // would still compile and would filter on the wrong field.
  bt::BacktestInstrumentFilter f{
      instrument_text(ProductID, "ProductID"), instrument_text(ExchangeID, "ExchangeID"),
      instrument_text(ProductClass, "ProductClass"), instrument_text(OptionsType, "OptionsType")};
  // The table is selected without the GIL and turned into its Python form after the GIL is back.
  return without_gil([&] { return bt::symbols_info_answer(s, f); })->to_python();
}

void to_dict(TraderBackTestApi& s, nb::handle rsp, nb::handle prspinfo, nb::handle nRequestID,
             nb::handle bIsLast, nb::handle reqfunc, nb::handle kw) {
  // The Python arguments are unpacked first, since the GIL is released on the next line and stays
  // released until the function returns. As a is declared before unlocked, it is destroyed after
  // it, with the GIL held again.
  CallbackArgs a = callback_args(rsp, prspinfo, nRequestID, bIsLast, reqfunc, kw);
  velmora::core::GilUnlocked unlocked;
  bt::to_dict(s, std::move(a.rsp), std::move(a.prspinfo), a.nRequestID, a.bIsLast, a.reqfunc,
              std::move(a.kw));
}

}  // namespace

void bind_backtest_information(const SessionClass& c) {
  c.def("get_quote", "(self, i)",
        "合约的最新行情;尚无行情或已退订时取回放时点的历史行情快照,存入行情并交给行情线程",
        &get_quote);
  c.def("get_symbols_info",
        "(self, ProductID: str = '', ExchangeID: str = '', ProductClass: str = '', "
        "OptionsType: str = '') -> polars.DataFrame",
        "按品种、交易所、类别(Future/Option/Combination)和期权类型(CALL/PUT)筛选上市合约,按到期日"
        "排序;都为空时返回整个合约表",
        &get_symbols_info);
  c.def("get_symbol_info", "(self, InstrumentID: str) -> dict", "合约属性的副本",
        [](TraderBackTestApi& s, nb::handle InstrumentID) {
          const std::string id = instrument_text(InstrumentID, "InstrumentID");
          return without_gil([&] { return bt::symbol_info_answer(s, id); })->to_python();
        });
  c.def("get_symbol_option",
        "(self, UnderlyingInstrID: str, OptionsType: str) -> List[polars.DataFrame]",
        "标的的上市期权,每个到期日一张按行权价排序的表格",
        [](TraderBackTestApi& s, nb::handle UnderlyingInstrID, nb::handle OptionsType) {
          const std::string underlying = instrument_text(UnderlyingInstrID, "UnderlyingInstrID");
          const std::string kind = instrument_text(OptionsType, "OptionsType");
          // The lambda captures both strings by reference; they are locals of this call and
          // outlive it.
          return without_gil([&] { return bt::symbol_option_answer(s, underlying, kind); })
              ->to_python();
        });
  // The pick is made from the three arguments; the session is taken as the first parameter and not
  // used.
  c.def("get_option",
        "(self, underlying_price, price_level, group_option: polars.DataFrame) -> dict",
        "期权表格中离标的价格最近的行权价向实值方向数price_level档的期权",
        [](TraderBackTestApi&, nb::handle underlying_price, nb::handle price_level,
           nb::handle group_option) {
          return option_pick_of(underlying_price, price_level, group_option);
        });
  // One nb::arg stands for each parameter of to_dict, the session first. The six after it are
  // marked none(), so that None reaches callback_args and is not refused by nanobind.
  c.def_function(
      "to_dict", "(self, rsp, prspinfo, nRequestID, bIsLast, reqfunc, kw={'reqfunc': ''})",
      "回调数据转为字典,按回调名放入委托、成交或查询回报的内部通道",
      nb::cpp_function(&to_dict, nb::arg(), nb::arg().none(), nb::arg().none(), nb::arg().none(),
                       nb::arg().none(), nb::arg().none(), nb::arg().none()));
}

}  // namespace velmora::bindings
