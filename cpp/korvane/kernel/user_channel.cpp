#include "korvane/kernel/user_channel.h"

#include <optional>
#include <stdexcept>

#include "core/gil.h"
#include "korvane/kernel/python_calls.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

UserChannel UserChannel::of(nb::handle chan) {
  UserChannel c;
  linkwell::ThreadChan* native = nullptr;
  if (nb::try_cast<linkwell::ThreadChan*>(chan, native) && native) c.native_ = native;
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
