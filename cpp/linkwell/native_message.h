// A message made by C++ code for a channel that Python may read.
//
// A C++ producer (a callback thread, a quote thread) puts a native message without taking the
// GIL; the reader that wants Python calls to_python() when it takes the item, so a quote that
// passes several channels is converted once, by its last reader, into a fresh object that reader
// owns. A C++ reader uses the message as it is.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <utility>

#include "core/export.h"

namespace velmora::linkwell {

class VELMORA_API NativeMessage {
 public:
  virtual ~NativeMessage() = default;
  // A new Python object for the reader; called with the GIL held, once per take.
  virtual nanobind::object to_python() const = 0;
};

// A line of text, read by Python as a str: failure reports of C++ workers, stop items.
class VELMORA_API TextMessage final : public NativeMessage {
 public:
  explicit TextMessage(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  nanobind::object to_python() const override { return nanobind::str(text_.data(), text_.size()); }

 private:
  std::string text_;
};

}  // namespace velmora::linkwell
