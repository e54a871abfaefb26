// An owned reference to a Python object that may be dropped on any thread.
//
// Channels carry Python objects between threads that may not hold the GIL; whoever drops the last
// copy (a reader, clear(), the channel's destructor on a C++ thread) must hold the GIL to release
// the reference. PyRef takes it when needed. During interpreter shut-down the reference is left
// alone: the object goes with the interpreter.
#pragma once

#include <nanobind/nanobind.h>

#include <utility>

#include "core/export.h"

namespace velmora::linkwell {

class VELMORA_API PyRef {
 public:
  PyRef() = default;
  // GIL held.
  explicit PyRef(nanobind::object obj) : p_(obj.release().ptr()) {}
  PyRef(PyRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() { reset(); }

  explicit operator bool() const { return p_ != nullptr; }
  PyObject* ptr() const { return p_; }

  // A new reference to the object; GIL held.
  nanobind::object get() const { return nanobind::borrow(p_); }
  // Hands the reference over; GIL held.
  nanobind::object take() { return nanobind::steal(std::exchange(p_, nullptr)); }

  // Drops the reference; any thread, with or without the GIL.
  void reset();

 private:
  PyObject* p_ = nullptr;
};

}  // namespace velmora::linkwell
