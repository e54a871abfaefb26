// A served operation's call and result, whichever session class serves it. The operation gets the
// request's values, read into C++ at the edge by the dispatcher, and runs without the GIL; its
// result is a C++ value that becomes a Python object only when the user takes the answer.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/named_values.h"
#include "core/record_py.h"
#include "korvane/kernel/python_payload.h"
#include "linkwell/native_message.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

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
inline OpResult reply_python(nanobind::object fresh) { return python_payload(std::move(fresh)); }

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
  // The request's values that are no named value, held in request as their text form.
  core::UnfitValues unfit;
};

// A request that cannot be served: the reason, logged with the request, becomes the answer.
struct Refusal {
  std::string why;
};

}  // namespace velmora::korvane::kernel
