#include "korvane/sessions/requests/live_operations.h"

#include <utility>
#include <vector>

namespace velmora::korvane::trader::requests {

namespace {

using enum Channel;

struct Flags {
  bool block = false;
  bool in_place = false;
  bool to_front = false;
};
constexpr Flags kInPlace{false, true};
// A query to the front of the caller's request, completed in place.
constexpr Flags kToFront{false, true, true};

kernel::OperationRow row(Channel c, std::string_view name, std::vector<const char*> keys,
                       Flags f = {}) {
  return kernel::OperationRow{c, name, std::move(keys), f.block, f.in_place, nullptr, f.to_front};
}

// The live session's own rows, beside the trading rows: the queries to the front, which complete
// the request in place, the lookups whose keys differ from the backtest's, the combination
// operations and the order entry.
std::vector<kernel::OperationRow> rows() {
  return kernel::with_trading_rows({
      row(Requests, "get_quote", {}, kToFront),
      row(Requests, "get_market_data", {}, kToFront),
      row(Requests, "get_account_ctp", {}, kToFront),
      row(Requests, "get_symbol_info", {"InstrumentID", "to_dicts"}),
      row(Requests, "get_symbol_order",
          {"InstrumentID", "OrderStatus", "CombOffsetFlag", "Direction", "OrderMemo"}),
      row(Requests, "get_symbols_info",
          {"ProductID", "ExchangeID", "ProductClass", "OptionsType", "min_expire_rest_days",
           "max_expire_rest_days"}),
      row(Requests, "_get_trading_day", {}),
      row(Requests, "insert_comb_action", {}, kToFront),
      row(Requests, "qry_comb_leg", {}, kToFront),
      row(Requests, "qry_symbol_comb_uncomb", {"ExchangeID"}),
      row(Requests, "get_comb_action_pos", {}),
      row(Orders, "insert_order", {}, kInPlace),
      row(Orders, "cancel_order", {}, kInPlace),
  });
}

}  // namespace

Operations& operations() {
  static Operations table(rows());
  return table;
}

}  // namespace velmora::korvane::trader::requests
