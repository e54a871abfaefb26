#include "korvane/kernel/user_channel.h"

#include <optional>
#include <stdexcept>

#include "core/gil.h"
#include "korvane/kernel/python_calls.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

// True when chan, one of our channels, is of a Python subclass whose method of that name is not
// ours.
bool own_method(nb::handle chan, const char* method) {
  nb::handle ours = nb::type<linkwell::ThreadChan>();
  if (Py_TYPE(chan.ptr()) == reinterpret_cast<PyTypeObject*>(ours.ptr())) return false;
  nb::object bound = nb::getattr(chan, method);
  nb::object func = nb::getattr(bound, "__func__", nb::none());
  return !func.is(nb::getattr(ours, method));
}

}  // namespace

linkwell::ThreadChan* native_channel(nb::handle chan, const char* method) {
  linkwell::ThreadChan* native = nullptr;
  if (!chan.is_valid() || !nb::try_cast<linkwell::ThreadChan*>(chan, native) || !native)
    return nullptr;
  return own_method(chan, method) ? nullptr : native;
}

UserChannel UserChannel::of(nb::handle chan) {
  UserChannel c;
  c.native_ = native_channel(chan, "put");
  c.obj_ = std::make_shared<linkwell::PyRef>(nb::borrow(chan));
  return c;
}

void UserChannel::put(const linkwell::NativePtr& payload) const {
  if (native_) {
    // Waiting for room in a bounded channel must not hold the GIL.
    core::GilUnlocked unlocked;
    native_->put_native(payload);
    return;
  }
  nb::gil_scoped_acquire gil;
  try {
    obj_->get().attr("put")(payload->to_python());
  } catch (nb::python_error& e) {
    // The caller may hold no GIL once this returns: only the error's text goes on.
    throw std::runtime_error(python_error_text(e));
  }
}

void put_on_user_channel(nb::handle chan, const linkwell::NativePtr& payload) {
  UserChannel::of(chan).put(payload);
}

}  // namespace velmora::korvane::kernel
