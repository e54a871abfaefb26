// The operations the user's request channels serve, by name. Each row says which keys of the
// request the operation reads (each required, in that order) and whether block=True is added;
// the C++ function that runs it is registered by the subsystem that builds it, with one line
// beside the function the session's Python method calls too:
//
//   VELMORA_OPERATION(Requests, "_get_trading_day", [](TraderApi& s, requests::OpCall&) {
//     return requests::reply(s.GetTradingDay());
//   });
//
// The function takes the session and the request's values, read into C++ at the edge by the
// dispatcher, and runs without the GIL. Its result is a C++ value that becomes a Python object
// only when the user takes the answer. A name of the table with no function registered is not
// built in this version: its requests are answered "此版本尚未提供该功能:<name>".
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/export.h"
#include "core/named_values.h"
#include "core/record_py.h"
#include "linkwell/native_message.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::requests {

// What an operation hands back; null stands for None.
using OpResult = std::shared_ptr<const linkwell::NativeMessage>;

// A C++ value of any type the record layer converts (text, a named value, a record, a list of
// records, named values...), made into a fresh Python object for each reader.
template <class T>
class ValueMessage final : public linkwell::NativeMessage {
 public:
  explicit ValueMessage(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  nanobind::object to_python() const override { return core::to_python(value_); }

 private:
  T value_;
};

template <class T>
OpResult reply(T value) {
  return std::make_shared<const ValueMessage<T>>(std::move(value));
}

// A Python object an operation made (a polars table of its own, say): the first reader takes it,
// any later one a deep copy. GIL held.
VELMORA_API OpResult reply_python(nanobind::object fresh);

// An operation's arguments.
struct OpCall {
  // The whole request. An operation that completes its request in place (a query that sends a
  // CTP request) changes it here; the dispatcher writes what changed into the caller's dict.
  core::NamedValues& request;
  // The values of the row's keys, in the row's order.
  std::vector<core::Value> args;
  // The same keys' values as the request holds them, for an argument that is no named value (a
  // list of ids, a polars table): the operation reads it with the GIL taken.
  std::vector<linkwell::PyRef> objects;
  // block=True, for the rows that add it.
  bool block = false;
};

using OpFunction = OpResult (*)(TraderApi&, OpCall&);

// The user channel an operation is served on.
enum class Channel { Requests, Orders };

struct Operation {
  Channel channel;
  std::string_view name;               // the request's reqfuncname
  std::vector<const char*> keys;       // read from the request, each required
  bool block = false;                  // block=True is added
  bool in_place = false;               // completes the request in place
  OpFunction run = nullptr;            // null: not built in this version
};

// The operation served under that exact name on the channel, or none.
VELMORA_API std::optional<Operation> find_operation(Channel channel, std::string_view name);

// Registers the function of a row of the table; throws std::logic_error for a name the table
// does not hold, or one registered already. Returns true (for a static initialiser).
VELMORA_API bool register_operation(Channel channel, std::string_view name, OpFunction run);

// Puts run (null: none) in place of the row's function and returns the one it replaces; tests
// stand in with it for operations not built yet. std::logic_error for a name not in the table.
VELMORA_API OpFunction replace_operation(Channel channel, std::string_view name, OpFunction run);

}  // namespace velmora::korvane::trader::requests

#define VELMORA_OPERATION_JOIN2(a, b) a##b
#define VELMORA_OPERATION_JOIN(a, b) VELMORA_OPERATION_JOIN2(a, b)
// Registers the function (the rest of the arguments, commas and all) as the operation `name` of
// the channel (Requests or Orders), at load time.
#define VELMORA_OPERATION(channel, name, ...)                                                 \
  [[maybe_unused]] static const bool VELMORA_OPERATION_JOIN(velmora_operation_, __COUNTER__) = \
      ::velmora::korvane::trader::requests::register_operation(                                \
          ::velmora::korvane::trader::requests::Channel::channel, name, __VA_ARGS__)
