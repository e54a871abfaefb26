#include "korvane/sessions/backtest/backtest_operations.h"

#include <string_view>
#include <utility>
#include <vector>

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

// A row's arguments: the whole request as a fresh dict, or the keys the row names.
void read_arguments(const kernel::OperationRow& row, const kernel::RequestItem& item, OpCall& call) {
  if (row.keys.size() == 1 && std::string_view(row.keys[0]) == kWholeRequest) {
    nb::dict d;
    for (const auto& [k, obj] : item.objects) d[nb::str(k.data(), k.size())] = obj.get();
    call.objects.emplace_back(std::move(d));
    return;
  }
  kernel::required_keys(row, item, call);
}

std::vector<kernel::OperationRow> rows() {
  using kernel::Channel;
  const std::vector<const char*> whole{kWholeRequest};
  const std::vector<const char*> id{"InstrumentID"};
  const std::vector<const char*> option{"InstrumentID", "InputPrice", "UnderlyingPrice",
                                        "HedgeFlag"};
  // In the order the names are compared.
  return {
      {Channel::Requests, "get_quote", whole},
      {Channel::Requests, "get_market_data", whole},
      {Channel::Requests, "get_account_ctp", whole},
      {Channel::Requests, "insert_order", whole, false, true},
      {Channel::Requests, "cancel_order", whole},
      {Channel::Requests, "get_symbol_info", id},
      {Channel::Requests, "get_position", {"InstrumentID", "_ctp"}},
      {Channel::Requests, "get_account", {}},
      {Channel::Requests, "get_symbol_trade", id},
      {Channel::Requests,
       "get_symbol_order",
       {"InstrumentID", "OrderStatus", "CombOffsetFlag", "OrderMemo"}},
      {Channel::Requests, "get_id_order", {"InstrumentID", "order_id", "OrderMemo"}},
      {Channel::Requests, "get_trade_of_order", {"order_id"}},
      {Channel::Requests, "get_order_risk", id},
      {Channel::Requests, "get_frozen_pos", id},
      {Channel::Requests, "get_frozen_margin", id, true},
      {Channel::Requests,
       "get_symbols_info",
       {"ProductID", "ExchangeID", "ProductClass", "OptionsType"}},
      {Channel::Requests, "get_symbol_option", {"UnderlyingInstrID", "OptionsType"}},
      {Channel::Requests, "get_option", {"underlying_price", "price_level", "group_option"}},
      {Channel::Requests, "get_symbol_marginrate", id, true},
      {Channel::Requests, "get_symbol_commission", id, true},
      {Channel::Requests, "get_trade_commission", {"InstrumentID", "TradeID"}, true},
      {Channel::Requests, "get_option_marginrate", option, true},
      {Channel::Requests, "get_option_magin", option, true},
      {Channel::Requests, "get_option_commission", id, true},
      {Channel::Requests, "get_comb_position", {"CombInstrumentID", "best_price"}, true},
      {Channel::Requests, "spread_price", {"leg1", "leg2"}},
  };
}

}  // namespace

BacktestOperations& operations() {
  static BacktestOperations table(rows(), kernel::UnknownName::Drop, &read_arguments);
  return table;
}

}  // namespace velmora::korvane::backtest
