// An item of a ThreadChan: a Python object, or a native message turned into one by its reader.
#pragma once

#include <nanobind/nanobind.h>

#include <memory>
#include <utility>

#include "linkwell/native_message.h"
#include "linkwell/py_ref.h"

namespace velmora::linkwell {

using NativePtr = std::shared_ptr<const NativeMessage>;

class ChanItem {
 public:
  explicit ChanItem(PyRef obj) : py_(std::move(obj)) {}
  explicit ChanItem(NativePtr msg) : native_(std::move(msg)) {}

  bool is_native() const { return native_ != nullptr; }
  // The native message, or null for a Python object.
  const NativePtr& native() const { return native_; }

  // The item as Python sees it: the object put, or a fresh conversion of the native message.
  // GIL held.
  nanobind::object to_python() && { return native_ ? native_->to_python() : py_.take(); }

 private:
  PyRef py_;
  NativePtr native_;
};

}  // namespace velmora::linkwell
