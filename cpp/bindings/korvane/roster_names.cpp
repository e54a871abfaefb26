// The operations of the four session classes, in definition order.
#include <string_view>

#include "bindings/korvane/roster.h"

namespace velmora::bindings {

namespace {

// SessionClass::add walks this list before it defines an operation on TraderApi and throws
// std::invalid_argument for a name found neither here nor among the trading operations. A new
// operation therefore needs its entry here first. Names are compared whole and by case, so
// spellings such as get_option_magin and _get__comb_position must match the binding letter for
// letter. Keep the comma after each entry: C++ joins neighbouring string literals, and two names
// without one would become a single name that matches neither.
constexpr const char* kTraderApi[] = {
    "__init__", "_RegisterFront", "_RegisterSpi", "_SubscribePrivateTopic", "_SubscribePublicTopic",
    "_Init", "_Join", "_GetTradingDay", "_GetFrontInfo", "Release", "init_notify",
    "exception_thread_td", "log_json", "_local_req", "sendreq", "_whilereq", "_whilereq_order",
    "_checkrsp", "_checkOnRtnOrder", "_checkOnRtnTrade", "_save_data", "to_dict",
    "sort_by_datetime", "sort_by_date", "align_and_vstack", "OnFrontConnected",
    "OnFrontDisconnected", "OnHeartBeatWarning", "OnRspAuthenticate", "OnRspUserLogin",
    "OnRspQrySettlementInfo", "OnRspSettlementInfoConfirm", "OnRspQryInvestorPosition",
    "OnRspQryInvestorPositionDetail", "OnRspQryInvestorPositionCombineDetail", "OnRspQryInstrument",
    "OnRspQryTradingAccount", "OnRspQryOrder", "OnRspQryTrade", "OnErrRtnOrderInsert",
    "OnRspOrderInsert", "OnRspCombActionInsert", "OnRtnCombAction", "OnRspQryCombLeg",
    "OnErrRtnCombActionInsert", "OnErrRtnOrderAction", "OnRspOrderAction", "OnRtnOrder",
    "OnRtnTrade", "OnRspQryInstrumentMarginRate", "OnRspQryInstrumentCommissionRate",
    "OnRspQryDepthMarketData", "OnRspQryBrokerTradingParams", "OnRspQryOptionInstrTradeCost",
    "OnRspQryOptionInstrCommRate", "get_option_royalty", "get_option_magin",
    "get_option_marginrate", "get_option_commission", "get_symbol_marginrate",
    "get_symbol_commission", "get_quote", "get_market_data", "get_account_ctp", "insert_order",
    "cancel_order", "check_price", "get_symbol_trade2", "get_symbol_trade", "get_symbol_order",
    "get_symbol_order2", "get_id_order", "get_trade_of_order2", "get_trade_of_order",
    "get_order_of_trade", "get_order_risk2", "get_order_risk", "get_frozen_pos2", "get_frozen_pos",
    "get_frozen_margin2", "get_frozen_margin", "get_frozen_commission2", "get_frozen_commission",
    "get_pos_margin", "get_trade_commission2", "_calculate_trade_commission2",
    "sort_by_datetime_and_tradeid", "_calculate_trade_commission", "get_trade_commission",
    "_get_position2", "_get_position3", "_get_position", "get_position", "get_position_ctp",
    "_get__comb_position", "get_comb_position", "get_account", "get_symbols_info",
    "get_symbol_info", "get_symbol_option", "get_option", "insert_comb_action",
    "qry_symbol_comb_uncomb", "qry_comb_leg", "get_comb_action_pos", "ReqBack", "_ReqOperation",
    "_OrderOperation", "_volume_zero", "_NewQuote", "spread_price", "is_multiple_of_decimal",
    "_calculate_positiondetail", "filter_with_auto_cast", "OnRtnTradingNotice", "OnRspError",
    "OnErrRtnQuoteAction", "OnRspQryInvestorProductGroupMargin", "OnRspQryExchangeMarginRate",
    "OnRtnExecOrder", "OnRtnBulletin", "OnRtnInstrumentStatus", "OnRspQryMaxOrderVolume",
    "OnRspQryClassifiedInstrument", "ReqExecOrderInsert",
};

// The names differ between classes even where the roles look alike: this list has
// exception_thread_md where kTraderApi has exception_thread_td, so an entry cannot be copied
// across unchecked. No order or position lookup stands here, and binding one on MdApi by mistake
// stops with an exception.
constexpr const char* kMdApi[] = {
    "__init__", "_RegisterFront", "_RegisterSpi", "_Init", "_Join", "Release", "init_notify",
    "exception_thread_md", "log_json", "OnFrontConnected", "OnFrontDisconnected", "OnRspUserLogin",
    "_volume_zero", "OnRtnDepthMarketData", "OnRspSubMarketData", "SubscribeMarketData",
    "OnRspUnSubMarketData", "UnSubscribeMarketData", "_SubscribeMarketData", "ReqBack",
    "OnRspError", "sendreq", "_whilereq", "_checkrsp", "to_dict",
};

// Apart from backtest_quote, each name here is also in kTraderApi. The five lookups that
// bind_shared_lookups defines on either class stand in both lists; renaming one means changing
// both lists together with that template. No On... callback is listed.
constexpr const char* kTraderBackTestApi[] = {
    "__init__", "_Join", "sendreq", "_whilereq", "_checkrsp", "_checkOnRtnOrder",
    "_checkOnRtnTrade", "_save_data", "to_dict", "sort_by_datetime", "sort_by_date",
    "align_and_vstack", "get_option_royalty", "get_option_magin", "get_option_marginrate",
    "get_option_commission", "get_symbol_marginrate", "get_symbol_commission", "get_quote",
    "insert_order", "get_symbol_trade", "get_symbol_order", "get_id_order", "get_trade_of_order",
    "get_order_of_trade", "get_order_risk", "get_frozen_pos", "get_frozen_margin",
    "get_frozen_commission", "get_pos_margin", "sort_by_datetime_and_tradeid",
    "_calculate_trade_commission", "get_trade_commission", "_get_position", "get_position",
    "get_position_ctp", "_get__comb_position", "get_comb_position", "get_account",
    "get_symbols_info", "get_symbol_info", "get_symbol_option", "get_option", "ReqBack",
    "_ReqOperation", "_NewQuote", "backtest_quote", "spread_price", "_calculate_positiondetail",
    "filter_with_auto_cast",
};

// With three entries this is the strictest list: add refuses a sendreq here, for example, although
// the other three classes have it.
constexpr const char* kMdBackTestApi[] = {
    "__init__", "_Join", "ReqBack",
};

}  // namespace

// Picks the list by the exact class name, the same text that SessionClass keeps in name_ and
// passes in. The arrays have static storage, so the returned span stays valid for the whole run,
// and its length comes from the array type, so no count needs updating when a name is added.
std::span<const char* const> operation_names(std::string_view cls) {
  if (cls == "TraderApi") return kTraderApi;
  if (cls == "MdApi") return kMdApi;
  if (cls == "TraderBackTestApi") return kTraderBackTestApi;
  if (cls == "MdBackTestApi") return kMdBackTestApi;
  // An unknown class gets an empty span rather than an error; in add the loop then matches
  // nothing.
  return {};
}

}  // namespace velmora::bindings
