#include "korvane/sessions/requests/live_operations.h"

#include <utility>
#include <vector>

namespace velmora::korvane::trader::requests {

namespace {

using enum Channel;

struct Flags {
  bool block = false;
  bool in_place = false;
};
constexpr Flags kBlock{true, false};
constexpr Flags kInPlace{false, true};

kernel::OperationRow row(Channel c, std::string_view name, std::vector<const char*> keys,
                       Flags f = {}) {
  return kernel::OperationRow{c, name, std::move(keys), f.block, f.in_place};
}

std::vector<kernel::OperationRow> rows() {
  return {
      row(Requests, "get_quote", {}, kInPlace),
      row(Requests, "get_market_data", {}, kInPlace),
      row(Requests, "get_account_ctp", {}, kInPlace),
      row(Requests, "get_symbol_info", {"InstrumentID", "to_dicts"}),
      // _ctp none: the position as the books hold it; any other value: the recomputed one.
      row(Requests, "get_position", {"InstrumentID", "_ctp"}),
      row(Requests, "get_account", {}),
      row(Requests, "get_symbol_trade", {"InstrumentID"}),
      row(Requests, "get_symbol_order",
          {"InstrumentID", "OrderStatus", "CombOffsetFlag", "Direction", "OrderMemo"}),
      row(Requests, "get_id_order", {"InstrumentID", "order_id", "OrderMemo"}),
      row(Requests, "get_trade_of_order", {"order_id"}),
      row(Requests, "get_order_risk", {"InstrumentID"}),
      row(Requests, "get_frozen_pos", {"InstrumentID"}),
      row(Requests, "get_frozen_margin", {"InstrumentID"}, kBlock),
      row(Requests, "get_symbols_info",
          {"ProductID", "ExchangeID", "ProductClass", "OptionsType", "min_expire_rest_days",
           "max_expire_rest_days"}),
      row(Requests, "get_symbol_option", {"UnderlyingInstrID", "OptionsType"}),
      row(Requests, "get_option", {"underlying_price", "price_level", "group_option"}),
      row(Requests, "get_symbol_marginrate", {"InstrumentID"}, kBlock),
      row(Requests, "get_symbol_commission", {"InstrumentID"}, kBlock),
      row(Requests, "get_trade_commission", {"InstrumentID", "TradeID"}, kBlock),
      row(Requests, "get_option_marginrate",
          {"InstrumentID", "InputPrice", "UnderlyingPrice", "HedgeFlag"}, kBlock),
      row(Requests, "get_option_magin",
          {"InstrumentID", "InputPrice", "UnderlyingPrice", "HedgeFlag"}, kBlock),
      row(Requests, "get_option_commission", {"InstrumentID"}, kBlock),
      row(Requests, "get_comb_position", {"CombInstrumentID", "best_price"}, kBlock),
      // The quotes the books hold for the two leg ids.
      row(Requests, "spread_price", {"leg1", "leg2"}),
      row(Requests, "_get_trading_day", {}),
      row(Requests, "insert_comb_action", {}, kInPlace),
      row(Requests, "qry_comb_leg", {}, kInPlace),
      row(Requests, "qry_symbol_comb_uncomb", {"ExchangeID"}),
      row(Requests, "get_comb_action_pos", {}),
      row(Orders, "insert_order", {}, kInPlace),
      row(Orders, "cancel_order", {}, kInPlace),
  };
}

}  // namespace

Operations& operations() {
  static Operations table(rows());
  return table;
}

}  // namespace velmora::korvane::trader::requests
