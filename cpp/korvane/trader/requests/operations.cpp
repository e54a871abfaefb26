/*
 * Holds the fixed table of operations that can be asked for by name on the two user channels, and
 * attaches to each row the function that runs it. Rows start without a function;
 * register_operation fills them in, and find_operation later hands out a copy of the row. One
 * mutex covers every lookup and change, and is released before the found operation is run. Results
 * that are already Python objects travel in a message that gives the original to one reader and
 * copies to the others.
 */
#include "korvane/trader/requests/operations.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::korvane::trader::requests {

namespace {

using enum Channel;

struct Flags {
  bool block = false;
  bool in_place = false;
};
// The values follow the member order of Flags, block first and in_place second; swapping the
// members would silently swap the meaning of both constants.
constexpr Flags kBlock{true, false};
constexpr Flags kInPlace{false, true};

// The name and keys are kept as views and pointers, not copied, so they must outlive the table;
// string literals do.
Operation row(Channel c, std::string_view name, std::vector<const char*> keys, Flags f = {}) {
  return Operation{c, name, std::move(keys), f.block, f.in_place, nullptr};
}

// Built once, on first use; rows are only ever filled in by register_operation, at load.
std::vector<Operation>& table() {
  // The key order is a contract with the row's function, which reads its arguments by position:
  // for get_id_order, args[0] is InstrumentID, args[1] is order_id and args[2] is OrderMemo. The
  // in_place rows list no keys, since their functions work on the request itself.
  static std::vector<Operation> rows = {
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
  return rows;
}

// A Python payload: handed to the first reader as it is, deep-copied for any later one.
class PythonMessage final : public linkwell::NativeMessage {
 public:
  explicit PythonMessage(nanobind::object obj) : obj_(std::move(obj)) {}
  nanobind::object to_python() const override {
    // The atomic exchange lets exactly one reader see false, so two readers never share the same
    // mutable object.
    if (!taken_.exchange(true)) return obj_.get();
    return nanobind::module_::import_("copy").attr("deepcopy")(obj_.get());
  }

 private:
  linkwell::PyRef obj_;
  mutable std::atomic<bool> taken_{false};
};

// A function-local static, like the table: registrations run from static initialisers in other
// source files, possibly before a namespace-scope mutex here would be constructed.
std::mutex& table_lock() {
  static std::mutex m;
  return m;
}

// Call with table_lock held, and keep it while using the reference, since run is changed through
// it.
Operation& row_of(Channel channel, std::string_view name) {
  for (Operation& op : table())
    if (op.channel == channel && op.name == name) return op;
  throw std::logic_error("no served operation is named " + std::string(name));
}

}  // namespace

OpResult reply_python(nanobind::object fresh) {
  return std::make_shared<const PythonMessage>(std::move(fresh));
}

std::optional<Operation> find_operation(Channel channel, std::string_view name) {
  std::lock_guard lk(table_lock());
  // Returns a copy, so the caller can use the row after the lock is gone; a later
  // replace_operation doesn't change a copy already handed out.
  for (const Operation& op : table())
    if (op.channel == channel && op.name == name) return op;
  return std::nullopt;
}

bool register_operation(Channel channel, std::string_view name, OpFunction run) {
  std::lock_guard lk(table_lock());
  Operation& op = row_of(channel, name);
  // Thrown from a static initialiser, this ends the program at load, so a duplicate or misspelt
  // name shows at once.
  if (op.run) throw std::logic_error("operation registered twice: " + std::string(name));
  op.run = run;
  return true;
}

OpFunction replace_operation(Channel channel, std::string_view name, OpFunction run) {
  std::lock_guard lk(table_lock());
  // Passing the returned function back in restores the row. Putting null in leaves the row free
  // for register_operation again.
  return std::exchange(row_of(channel, name).run, run);
}

}  // namespace velmora::korvane::trader::requests
