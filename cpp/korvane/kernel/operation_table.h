// The operations a session class serves on its user channels, by name: each class has its own
// table over the one dispatcher frame (serve_channel.h). A row names the keys of the request the
// operation reads and whether block=True is added; the C++ function that runs it is registered
// by the subsystem that builds it, with one line beside the function. A table also says what a
// request gets whose name it does not hold, and how a row's arguments are read from the request:
// the live trading session refuses an unknown name and requires every key of a row; a table with
// other argument lists gives its own reader.
//
// The rows both trading classes serve alike (the same name, keys and block flag) are written once,
// in trading_rows(), and each trading class's table holds them beside its own. Each class
// registers its own function for such a row; where the two would run the same code over their
// books, the row carries that function (over the ledger) and neither registers one.
#pragma once

#include <nanobind/nanobind.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/export.h"
#include "korvane/kernel/request_item.h"
#include "korvane/kernel/served_call.h"

namespace velmora::korvane::trader::ledger {
class Ledger;
}

namespace velmora::korvane::kernel {

// The user channel an operation is served on.
enum class Channel { Requests, Orders };

// What a request gets whose name the table does not hold: a refusal (answered with the text of
// the logged message), or nothing at all.
enum class UnknownName { Refuse, Drop };

// A function both trading classes run alike, over the books of the session serving it.
using OverLedger = OpResult (*)(trader::ledger::Ledger& books, OpCall& call);

struct OperationRow {
  Channel channel;
  std::string_view name;          // the request's reqfuncname
  std::vector<const char*> keys;  // read from the request
  bool block = false;             // block=True is added
  bool in_place = false;          // completes the request in place
  OverLedger alike = nullptr;     // the function, when every class runs the same one
  // Sends the caller's request to the front as it reads it: a value the request could not carry
  // as given is refused as sendreq refuses it (core::refuse_unsendable_value).
  bool to_front = false;
};

// The rows both trading classes serve alike on their request channel.
VELMORA_API std::vector<OperationRow> trading_rows();

// own and the trading rows: the rows of a trading class's table.
VELMORA_API std::vector<OperationRow> with_trading_rows(std::vector<OperationRow> own);

// Reads a row's arguments from the request into call.args and call.objects; raises for a
// request that lacks what the row needs. GIL held.
using ArgumentReader = void (*)(const OperationRow& row, const RequestItem& item, OpCall& call);

// Every key of the row, in its order, each required: KeyError names a missing one.
VELMORA_API void required_keys(const OperationRow& row, const RequestItem& item, OpCall& call);

// What a table is without its session class: the rows and their functions, held type-erased
// (OperationTable casts them back), found and filled in under one lock.
class VELMORA_API OperationRows {
 public:
  using AnyFunction = void (*)();
  // Calls a row's function on the session behind s.
  using Invoke = OpResult (*)(AnyFunction run, void* s, OpCall& call);
  // The books of the session behind s.
  using BooksOf = trader::ledger::Ledger& (*)(void* s);

  // std::logic_error for two rows of one name on one channel.
  OperationRows(std::vector<OperationRow> rows, UnknownName unknown, ArgumentReader read);

  bool add(Channel channel, std::string_view name, AnyFunction run);
  AnyFunction replace(Channel channel, std::string_view name, AnyFunction run);
  // The serving of one request; see OperationTable::serve.
  std::optional<OpResult> serve(Channel channel, RequestItem& item, nanobind::handle dict,
                                Invoke invoke, BooksOf books, void* s) const;

 private:
  struct Entry {
    OperationRow row;
    AnyFunction run = nullptr;  // null: not built in this version
  };
  Entry& entry(Channel channel, std::string_view name);
  std::optional<Entry> find(Channel channel, std::string_view name) const;

  mutable std::mutex m_;
  std::vector<Entry> entries_;
  UnknownName unknown_;
  ArgumentReader read_;
};

// The table of session class Session; its functions take the session and the request's values,
// OpResult (*)(Session&, OpCall&).
template <class Session>
class OperationTable {
 public:
  using Function = OpResult (*)(Session&, OpCall&);

  explicit OperationTable(std::vector<OperationRow> rows, UnknownName unknown = UnknownName::Refuse,
                          ArgumentReader read = required_keys)
      : rows_(std::move(rows), unknown, read) {}

  // Registers the function of a row; std::logic_error for a name the table does not hold, or
  // one registered already or served alike. Returns true (for a static initialiser).
  bool add(Channel channel, std::string_view name, Function run) {
    return rows_.add(channel, name, erased(run));
  }
  // Puts run (null: none) in place of the row's function and returns the one it replaces; tests
  // stand in with it for operations not built yet. std::logic_error for a name not in the table.
  Function replace(Channel channel, std::string_view name, Function run) {
    return restored(rows_.replace(channel, name, erased(run)));
  }
  // Serves a request of the channel on s, GIL held: the operation its reqfuncname names runs with
  // the row's arguments, without the GIL, and what an in-place row changed in the request is
  // written back into dict. None: the table dropped the request. Throws Refusal for a request
  // that cannot be served (no or an unknown reqfuncname, an operation not built, no ReqID to
  // answer under), before anything runs, or what reading the arguments or the operation raises.
  std::optional<OpResult> serve(Session& s, Channel channel, RequestItem& item,
                                nanobind::handle dict) const {
    return rows_.serve(channel, item, dict, &invoke, &books, &s);
  }

 private:
  static OperationRows::AnyFunction erased(Function f) {
    return reinterpret_cast<OperationRows::AnyFunction>(f);
  }
  static Function restored(OperationRows::AnyFunction f) { return reinterpret_cast<Function>(f); }
  static OpResult invoke(OperationRows::AnyFunction run, void* s, OpCall& call) {
    return restored(run)(*static_cast<Session*>(s), call);
  }
  static trader::ledger::Ledger& books(void* s) { return static_cast<Session*>(s)->ledger; }

  OperationRows rows_;
};

}  // namespace velmora::korvane::kernel

#define VELMORA_OPERATION_JOIN2(a, b) a##b
#define VELMORA_OPERATION_JOIN(a, b) VELMORA_OPERATION_JOIN2(a, b)
// Registers the function (the rest of the arguments, commas and all) as the operation `name` of
// the channel (Requests or Orders) in `table`, at load time.
#define VELMORA_REGISTER_OPERATION(table, channel, name, ...)                                  \
  [[maybe_unused]] static const bool VELMORA_OPERATION_JOIN(velmora_operation_, __COUNTER__) = \
      (table).add(::velmora::korvane::kernel::Channel::channel, name, __VA_ARGS__)
