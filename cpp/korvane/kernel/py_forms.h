// The Python forms of the books: fresh dicts and polars tables made from C++
// copies through the record layer. Every function expects the GIL.
#pragma once

#include <nanobind/nanobind.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/export.h"
#include "core/record_py.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/ledger/ordered_map.h"
#include "korvane/rules/ledger/records.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;
namespace ledger = trader::ledger;
using ledger::OrderedMap;
using ledger::OrderRecord;

template <class R>
nb::dict to_python(const R& r) {
  return core::to_dict(r);
}

// An order shows its trades after order_id, before its fill price.
VELMORA_API nb::dict to_python(const OrderRecord& r);

// A book of records, or of plain values, keyed in book order.
template <class R>
nb::dict to_python(const OrderedMap<R>& book) {
  nb::dict d;
  for (const auto& [k, v] : book) {
    nb::str key(k.data(), k.size());
    if constexpr (core::is_scalar_field_v<R>) {
      d[key] = core::to_python(v);
    } else {
      d[key] = to_python(v);
    }
  }
  return d;
}

// A book as shares of its records, keyed in book order.
template <class R>
nb::dict to_python(const std::vector<std::pair<std::string, std::shared_ptr<const R>>>& book) {
  nb::dict d;
  for (const auto& [k, v] : book) d[nb::str(k.data(), k.size())] = to_python(*v);
  return d;
}

// The table mirror of rows: one row per record, columns in table order.
template <class R>
nb::object to_table(const std::vector<R>& rows) {
  return core::to_frame(rows);
}
VELMORA_API nb::object to_table(const std::vector<OrderRecord>& rows);

// A payload handed to a channel: a copy of C++ values, made into a fresh
// Python object by each reader that takes it. Hidden like the nanobind types
// its maker returns; no C++ reader looks into it.
class __attribute__((visibility("hidden"))) BuiltMessage final : public linkwell::NativeMessage {
 public:
  explicit BuiltMessage(std::function<nb::object()> make) : make_(std::move(make)) {}
  nb::object to_python() const override { return make_(); }

 private:
  std::function<nb::object()> make_;
};

template <class F>
linkwell::NativePtr message(F&& make) {
  return std::make_shared<const BuiltMessage>(std::forward<F>(make));
}

// One record on a channel: a C++ reader takes the record itself, a Python
// reader a fresh dict of it.
template <class R>
class RecordMessage final : public linkwell::NativeMessage {
 public:
  explicit RecordMessage(R record) : record_(std::move(record)) {}
  const R& record() const { return record_; }
  nb::object to_python() const override { return kernel::to_python(record_); }

 private:
  R record_;
};

template <class R>
linkwell::NativePtr record_message(R record) {
  return std::make_shared<const RecordMessage<R>>(std::move(record));
}

// f's result; an id the instrument book does not hold (accounting::UnknownInstrument) raises
// KeyError with the id.
template <class F>
auto key_error_on_unknown(F&& f) {
  try {
    return f();
  } catch (const trader::accounting::UnknownInstrument& e) {
    throw nb::key_error(e.InstrumentID.c_str());
  }
}

// {kind: value, "return": True}, the shape of every event.
VELMORA_API nb::dict event(const char* kind, nb::handle value);

// The Python form of a typed event the rules push (rules/answers/events.h).
VELMORA_API nb::object event_form(const trader::answers::Event& e);

// An event with a copy of a whole book, taken now.
template <class R>
linkwell::NativePtr book_event(const char* kind, OrderedMap<R> book) {
  return message(
      [kind, book = std::move(book)] { return nb::object(event(kind, to_python(book))); });
}

}  // namespace velmora::korvane::kernel
