// The table of the operations both trading classes serve alike, and the implementations the two
// share.
#include "bindings/korvane/trading_operations.h"

#include <nanobind/nanobind.h>

#include "bindings/korvane/trader_money.h"
#include "core/gil.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/sessions/live/lookups_py.h"
#include "korvane/sessions/live/trader_api.h"
#include "korvane/sessions/tables/align_stack.h"
#include "korvane/sessions/tables/auto_cast_filter.h"

namespace velmora::bindings {

namespace {

// Shared by the three rate rows, so their signatures cannot drift apart. block defaults to True
// here and to False in kFrozen below.
constexpr const char* kRate = "(self, InstrumentID: str = '', block: bool = True) -> dict";
constexpr const char* kFrozen = "(self, InstrumentID: str = '', block=False) -> float";
// A worker's body takes nothing but the session; six rows use this line.
constexpr const char* kThreadBody = "(self)";

// Each row is name, signature, help. Names must not repeat: trading_operation stops at the first
// match, so it would not find a second row of the same name. The array has static storage, so the
// span and the row pointers handed out below stay valid for the whole run. A new row also needs a
// binding, in bind_trading_alike or in each class's own code.
constexpr TradingOperation kRows[] = {
    // The request engine and the workers' bodies.
    {"sendreq", "(self, reqfuncname, kw: dict = {})", nullptr},
    {"_whilereq", kThreadBody, nullptr},
    {"_checkrsp", kThreadBody, nullptr},
    {"_checkOnRtnOrder", kThreadBody, nullptr},
    {"_checkOnRtnTrade", kThreadBody, nullptr},
    {"ReqBack", "(self, data, rtn)", nullptr},
    {"_ReqOperation", kThreadBody, nullptr},
    {"_NewQuote", kThreadBody, nullptr},
    // The table helpers and sorts.
    {"sort_by_datetime",
     "(self, df: polars.DataFrame, date_col: str = 'TradeDate', "
     "time_col: str = 'TradeTime') -> polars.DataFrame",
     "按日期列和时间列合成的时间升序排列表格,返回列与原表格相同的新表格"},
    {"sort_by_date",
     "(self, df: polars.DataFrame, date_col: str = 'ExpireDate') -> polars.DataFrame",
     "按日期列升序排列表格并将该列转为日期;表格无行或含空日期时原样返回"},
    {"align_and_vstack", "(self, df1: polars.DataFrame, df2: polars.DataFrame) -> polars.DataFrame",
     nullptr},
    {"sort_by_datetime_and_tradeid", "(self, data_list, trade_or_pos)",
     "按平仓匹配顺序排列记录:trade按成交日期时间和成交编号,pos按开仓日期和成交编号,其他按组合"
     "策略优先级、开仓日期、成交编号和组合成交编号;返回新列表,记录本身不变"},
    {"filter_with_auto_cast", "(self, df: polars.DataFrame, col_name, value, operator='==')",
     nullptr},
    // Rates and the value of one option contract.
    {"get_option_royalty", "(self, InstrumentID, InputPrice)", nullptr},
    {"get_option_magin",
     "(self, InstrumentID, InputPrice, UnderlyingPrice=0, HedgeFlag='1', block: bool = True)",
     nullptr},
    {"get_option_marginrate",
     "(self, InstrumentID: str, InputPrice, UnderlyingPrice=0, HedgeFlag='1', "
     "block: bool = True) -> dict",
     nullptr},
    {"get_option_commission", kRate, nullptr},
    {"get_symbol_marginrate", kRate, nullptr},
    {"get_symbol_commission", kRate, nullptr},
    // Record lookups.
    {"get_symbol_trade", "(self, InstrumentID: str = '') -> list",
     "合约的成交单副本列表,InstrumentID为空时返回全部成交"},
    {"get_order_of_trade", "(self, trade_id: str) -> dict",
     "成交单所属的委托单副本;尚未找到时返回空字典"},
    // Frozen amounts, margins and fees.
    {"get_frozen_pos", "(self, InstrumentID: str) -> dict", nullptr},
    {"get_frozen_margin", kFrozen, nullptr},
    {"get_frozen_commission", kFrozen, nullptr},
    {"get_pos_margin", "(self) -> float", nullptr},
    {"_calculate_trade_commission",
     "(self, trade_s_e, Direction, OffsetFlag, TradeID, VolumeMultiple, m)", nullptr},
    {"get_trade_commission",
     "(self, InstrumentID: str = '', TradeID: str = '', block=False) -> float", nullptr},
    // Positions, funds and quotes.
    {"_get_position", "(self, InstrumentID: str, block: bool = True) -> dict", nullptr},
    {"get_position", "(self, InstrumentID: str = '', block: bool = True, _ctp=None) -> dict",
     nullptr},
    {"get_position_ctp", "(self, InstrumentID: str = '') -> dict", nullptr},
    {"_get__comb_position",
     "(self, InstrumentID: str, best_price=True, block: bool = True) -> dict", nullptr},
    {"get_comb_position",
     "(self, CombInstrumentID: str, best_price=True, block: bool = True) -> dict", nullptr},
    {"_calculate_positiondetail",
     "(self, quote, VolumeMultiple, LastPrice, vol_gt0_expr, is_today_expr, buy_long)", nullptr},
    {"insert_order", "(self, i)", nullptr},
    {"get_account", "(self) -> dict", nullptr},
    {"spread_price", "(self, quote_leg1, quote_leg2) -> dict", nullptr},
};

using release_gil = nanobind::call_guard<core::GilUnlocked>;

}  // namespace

std::span<const TradingOperation> trading_operations() { return kRows; }

// Scans from the top and compares whole names by content, case included: get_account finds its
// row, while ReqExecOrderInsert, which TraderApi binds with its own line, gives null. A caller
// must test for null before reading the row.
const TradingOperation* trading_operation(std::string_view name) {
  for (const TradingOperation& op : kRows)
    if (name == op.name) return &op;
  return nullptr;
}

// Matches exact class names. They are the two classes bind_trading_alike is instantiated for at
// the end, and both places must change together.
bool serves_trading_operations(std::string_view cls) {
  return cls == "TraderApi" || cls == "TraderBackTestApi";
}

// Session supplies the members used here: the thread bodies, ledger and delivery. Rows left out
// are bound elsewhere: get_account and _checkOnRtnTrade, for example, are bound for TraderApi
// beside its other methods.
template <class Session>
void bind_trading_alike(const SessionClass& c) {
  namespace nb = nanobind;
  namespace lookups_py = korvane::trader::lookups_py;
  namespace tables = korvane::trader::tables;
  using nb::handle;
  // The bodies are wrapped in cpp_function to carry the guard: without it, a body that loops or
  // waits would hold the GIL and stop the other Python threads.
  c.def_trading_function("_whilereq", nb::cpp_function(&Session::whilereq, release_gil()));
  c.def_trading_function("_checkrsp", nb::cpp_function(&Session::checkrsp, release_gil()));
  c.def_trading_function("_checkOnRtnOrder",
                         nb::cpp_function(&Session::checkOnRtnOrder, release_gil()));
  // No guard here: data and rtn are Python objects, so the call is entered with the GIL held.
  c.def_trading("ReqBack",
                [](Session& s, handle data, handle rtn) { s.delivery.ReqBack(data, rtn); });
  c.def_trading_function("_ReqOperation", nb::cpp_function(&Session::ReqOperation, release_gil()));
  c.def_trading_function("_NewQuote", nb::cpp_function(&Session::NewQuote, release_gil()));
  c.def_trading("sort_by_datetime", &sort_by_datetime);
  c.def_trading("sort_by_date", &sort_by_date);
  // The first handle is the session, present because the operation is a method; the helper works
  // on the two tables alone.
  c.def_trading("align_and_vstack",
                [](handle, handle df1, handle df2) { return tables::align_and_vstack(df1, df2); });
  // The last handle is the row's parameter named operator, a reserved word in C++. The order here
  // must follow the row's signature.
  c.def_trading("filter_with_auto_cast",
                [](handle, handle df, handle col_name, handle value, handle op) {
                  return tables::filter_with_auto_cast(df, col_name, value, op);
                });
  // Unlike the table helpers, the record lookups need the session, for its ledger; the id is
  // passed on as the Python value it came as.
  c.def_trading("get_symbol_trade", [](Session& s, handle InstrumentID) {
    return lookups_py::get_symbol_trade(s.ledger, InstrumentID);
  });
  c.def_trading("get_order_of_trade", [](Session& s, handle trade_id) {
    return lookups_py::get_order_of_trade(s.ledger, trade_id);
  });
  c.def_trading(
      "sort_by_datetime_and_tradeid", [](Session& s, handle data_list, handle trade_or_pos) {
        return lookups_py::sort_by_datetime_and_tradeid(s.ledger, data_list, trade_or_pos);
      });
  // One plain function serves both classes; it is not a template on Session.
  c.def_trading("_calculate_trade_commission", &calculate_trade_commission);
}

// The template's body is in this file and the header only declares it, so other files link against
// these two instantiations. A further session class would need its own line here, or its binding
// would fail to link.
template void bind_trading_alike<korvane::trader::TraderApi>(const SessionClass&);
template void bind_trading_alike<korvane::backtest::TraderBackTestApi>(const SessionClass&);

}  // namespace velmora::bindings
