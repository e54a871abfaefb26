// TraderApi: the table forms of the fee, frozen-amount, order-risk and record-lookup operations
// beside their dictionary forms. They run the rules of korvane/sessions/tables over the session's
// ledger, the fee and frozen-amount forms with its live rates (with block true a lookup may wait
// for the front, never holding data_lock); nothing of the session calls them, and its request
// channel serves none of them.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/record_py.h"
#include "korvane/sessions/live/live_rates.h"
#include "korvane/sessions/live/trader_api.h"
#include "korvane/sessions/tables/table_close_split.h"
#include "korvane/sessions/tables/table_frozen_commission.h"
#include "korvane/sessions/tables/table_frozen_margin.h"
#include "korvane/sessions/tables/table_frozen_pos.h"
#include "korvane/sessions/tables/table_lookups.h"
#include "korvane/sessions/tables/table_order_risk.h"
#include "korvane/sessions/tables/table_trade_commission.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace ledger = velmora::korvane::trader::ledger;
namespace tables = velmora::korvane::trader::tables;
using velmora::korvane::trader::LiveRates;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

// Reads both ids before the rates are set up, so unreadable text raises before any rate is looked
// up. Unlike get_trade_commission, it calls its rule with the GIL held and not through
// without_gil.
nb::object get_trade_commission2(TraderApi& self, nb::handle InstrumentID, nb::handle TradeID,
                                 nb::handle block) {
  const std::string id = instrument_text(InstrumentID);
  const std::string trade = instrument_text(TradeID, "TradeID");
  // One LiveRates serves this one call and carries the block choice; the rule gets its rates
  // through it and the trades from the ledger.
  LiveRates rates(self, truthy(block));
  return nb::float_(tables::get_trade_commission2(self.ledger, rates, id, trade));
}

// Works only on what the caller passes in: the session is unnamed and no LiveRates is built, the
// rates coming from m instead.
nb::object calculate_trade_commission2(TraderApi&, nb::handle trade_s_e, nb::handle con_open_close,
                                       nb::handle con_close, nb::handle TradeID,
                                       nb::handle VolumeMultiple, nb::handle m) {
  // The trades and the two conditions go through as Python objects, so the GIL must be held here.
  // A TradeID of None reads as none given, and an int VolumeMultiple such as 10 becomes 10.0. C++
  // does not fix the order in which these arguments are converted, so with several bad ones, which
  // error is raised first is open.
  return tables::calculate_trade_commission2(
      trade_s_e, con_open_close, con_close, instrument_text(TradeID, "TradeID"),
      nb::cast<double>(VolumeMultiple), core::from_dict<ledger::CommissionRates>(m));
}

// An id of None or '' stands for the whole account, as the help text tells users. The id is read
// first, then block, whose truth test can itself raise.
nb::object get_frozen_margin2(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  const std::string id = instrument_text(InstrumentID);
  LiveRates rates(self, truthy(block));
  return nb::float_(tables::get_frozen_margin2(self.ledger, rates, id));
}

// Follows the same steps as get_frozen_margin2, so a change in how the id or block is read belongs
// in both.
nb::object get_frozen_commission2(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  const std::string id = instrument_text(InstrumentID);
  LiveRates rates(self, truthy(block));
  return nb::float_(tables::get_frozen_commission2(self.ledger, rates, id));
}

// By this text the long and short opening orders add up and are not netted: orders needing 3000
// long and 2000 short freeze 5000. These help texts are string literals, so the pointers handed to
// def stay valid for the whole run.
constexpr const char* kFrozenMarginHelp =
    "获取冻结保证金,按多空活动开仓单保证金求和,默认多空开仓单都占用保证金,不考虑保证金优惠\n"
    "Args:\n"
    "    InstrumentID: 合约代码,如rb2601,不填则查询账户冻结保证金\n"
    "Return:\n"
    "    保证金之和";
constexpr const char* kFrozenCommissionHelp =
    "获取冻结手续费,不考虑手续费优惠\n"
    "Args:\n"
    "    InstrumentID: 合约代码,如rb2601,不填则查询账户冻结手续费\n"
    "Return:\n"
    "    手续费之和";
// The text promises two ways of telling close-today from close-earlier: by the flag on the trade
// for the two exchanges it names, and by the order of opens and closes for the others.
constexpr const char* kTradeCommissionHelp =
    "获取成交手续费,上期所、能源中心按平今、平昨标志计算,其他交易所按开平顺序拆分平今、平昨\n"
    "Args:\n"
    "    InstrumentID: 合约代码,如rb2601,不填则计算全部成交\n"
    "    TradeID: 成交编号,不填则计算全部成交\n"
    "Return:\n"
    "    手续费之和";
// A trap for readers of the result: outside the two named exchanges, the text says the frozen
// volume is shown in the today fields, so 3 lots frozen there appear under a key ending in _today
// and the _his keys stay 0.
constexpr const char* kFrozenPosHelp =
    "获取合约冻结仓位,上期所、能源中心区分昨仓、今仓,其他交易所只有昨仓冻结(体现在今仓冻结字段)\n"
    "由活动委托单计算得出\n"
    "Return:\n"
    "    {'short_frozen_today': 0, 'long_frozen_today': 0, 'short_frozen_his': 0, "
    "'long_frozen_his': 0}";
// The keys listed here are written by hand, while the dict itself is made by to_dict from the
// rule's record, so a renamed field has to be changed here as well.
constexpr const char* kOrderRiskHelp =
    "获取合约委托单风控统计\n"
    "Args:\n"
    "    InstrumentID: 合约代码,如rb2601\n"
    "Return:\n"
    "    {'cancel_count': 撤单数, 'open_volume': 开仓成交手数, 'order_count': 委托数, "
    "'self_trade_count': 自成交数, 'order_exe': 报撤单数, 'otr': 报单成交比, "
    "'repeat': 重复报单数}";
constexpr const char* kSymbolTradeHelp =
    "获取合约成交单\n"
    "Args:\n"
    "    InstrumentID: 合约代码,如rb2601,不填则查询全部成交单\n"
    "Return:\n"
    "    由成交单字典组成的列表";
// Offers fewer filters than get_symbol_order, which also takes Direction and OrderMemo.
constexpr const char* kSymbolOrderHelp =
    "获取合约委托单\n"
    "Args:\n"
    "    InstrumentID: 合约代码,如rb2601,不填则查询全部委托单\n"
    "    OrderStatus: Alive活动委托单,Finished已完成委托单\n"
    "    CombOffsetFlag: Open开仓单,Close平仓单\n"
    "Return:\n"
    "    由委托单字典组成的列表";
constexpr const char* kTradeOfOrderHelp =
    "获取合约委托单对应的成交单\n"
    "Args:\n"
    "    order_id: 委托单编号\n"
    "Return:\n"
    "    由成交单字典组成的列表";

}  // namespace

void bind_trader_money_tables(const SessionClass& c) {
  c.def("get_symbol_trade2", "(self, InstrumentID: str = '') -> list", kSymbolTradeHelp,
        [](TraderApi& self, nb::handle InstrumentID) {
          // The id goes to the rule as the raw Python object, without instrument_text, so how None
          // or a non-text value is treated is decided there. The two order lookups below do the
          // same with their arguments.
          return tables::get_symbol_trade2(self.ledger, InstrumentID);
        });
  c.def("get_symbol_order2",
        "(self, InstrumentID: str = '', OrderStatus: str = '', CombOffsetFlag: str = '') -> list",
        kSymbolOrderHelp,
        [](TraderApi& self, nb::handle InstrumentID, nb::handle OrderStatus,
           nb::handle CombOffsetFlag) {
          return tables::get_symbol_order2(self.ledger, InstrumentID, OrderStatus, CombOffsetFlag);
        });
  c.def("get_trade_of_order2", "(self, order_id: str) -> list", kTradeOfOrderHelp,
        [](TraderApi& self, nb::handle order_id) {
          return tables::get_trade_of_order2(self.ledger, order_id);
        });
  c.def("get_order_risk2", "(self, InstrumentID: str = '') -> dict", kOrderRiskHelp,
        [](TraderApi& self, nb::handle InstrumentID) {
          // Here the id is read by instrument_text first, and the rule returns a C++ record that
          // to_dict turns into a fresh dict.
          return core::to_dict(tables::get_order_risk2(self.ledger, instrument_text(InstrumentID)));
        });
  // The signature gives InstrumentID no default, unlike get_order_risk2, so callers have to pass
  // it, though None is still read as none given.
  c.def("get_frozen_pos2", "(self, InstrumentID: str) -> dict", kFrozenPosHelp,
        [](TraderApi& self, nb::handle InstrumentID) {
          return core::to_dict(tables::get_frozen_pos2(self.ledger, instrument_text(InstrumentID)));
        });
  // Shared by the two frozen-amount forms, whose parameters are the same; the trade commission
  // form needs its own text because TradeID stands between the id and block. With block left at
  // False, the caller has not asked to wait for a rate.
  const char* frozen = "(self, InstrumentID: str = '', block=False) -> float";
  c.def("get_frozen_margin2", frozen, kFrozenMarginHelp, &get_frozen_margin2);
  c.def("get_frozen_commission2", frozen, kFrozenCommissionHelp, &get_frozen_commission2);
  c.def("get_trade_commission2",
        "(self, InstrumentID: str = '', TradeID: str = '', block=False) -> float",
        kTradeCommissionHelp, &get_trade_commission2);
  // None of the six arguments has a default, so a caller that wants no single trade must still
  // pass TradeID, as '' or None.
  c.def("_calculate_trade_commission2",
        "(self, trade_s_e, con_open_close, con_close, TradeID, VolumeMultiple, m)", nullptr,
        &calculate_trade_commission2);
}

}  // namespace velmora::bindings
