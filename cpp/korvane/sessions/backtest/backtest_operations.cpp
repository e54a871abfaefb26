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

// The backtest's own rows, beside the trading rows: the requests the live session sends to the
// front (the backtest answers them from its books), the order entry, and the lookups whose keys
// differ from the live session's.
std::vector<kernel::OperationRow> rows() {
  using kernel::Channel;
  const std::vector<const char*> whole{kWholeRequest};
  return kernel::with_trading_rows({
      {Channel::Requests, "get_quote", whole},
      {Channel::Requests, "get_market_data", whole},
      {Channel::Requests, "get_account_ctp", whole},
      {Channel::Requests, "insert_order", whole, false, true},
      {Channel::Requests, "cancel_order", whole},
      {Channel::Requests, "get_symbol_info", {"InstrumentID"}},
      {Channel::Requests,
       "get_symbol_order",
       {"InstrumentID", "OrderStatus", "CombOffsetFlag", "OrderMemo"}},
      {Channel::Requests,
       "get_symbols_info",
       {"ProductID", "ExchangeID", "ProductClass", "OptionsType"}},
  });
}

}  // namespace

BacktestOperations& operations() {
  static BacktestOperations table(rows(), kernel::UnknownName::Drop, &read_arguments);
  return table;
}

}  // namespace velmora::korvane::backtest
