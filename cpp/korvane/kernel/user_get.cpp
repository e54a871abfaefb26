#include "korvane/kernel/user_get.h"

#include <nanobind/nanobind.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/python_calls.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

std::optional<linkwell::PyRef> UserGet::take(const linkwell::PyRef& chan,
                                             const std::function<GetFailed()>& after) {
  for (;;) {
    std::string error;
    {
      nb::gil_scoped_acquire gil;
      nb::object get;
      try {
        get = chan.get().attr("get");
      } catch (nb::python_error& e) {
        // No get() to call (no channel was given): nothing will ever be read from it. The
        // error leaves this thread without the GIL: only its text goes on, naming the
        // parameter when the object simply has no get().
        if (!e.matches(PyExc_AttributeError)) throw std::runtime_error(python_error_text(e));
        throw std::runtime_error(name_ + " must be a channel (an object with get()), got " +
                                 nb::type_name(chan.get().type()).c_str());
      }
      try {
        return linkwell::PyRef(get());
      } catch (nb::python_error& e) {
        error = python_error_text(e);
      }
    }
    switch (after()) {
      case GetFailed::Raise:
        throw std::runtime_error(error);
      case GetFailed::Stop:
        return std::nullopt;
      case GetFailed::ReadAgain:
        break;
    }
    failed(error);
    std::this_thread::sleep_for(std::chrono::duration<double>(core::settings().user_get_retry));
    if (after() == GetFailed::Stop) return std::nullopt;
  }
}

void UserGet::failed(const std::string& error) {
  if (logged_) return;
  logged_ = true;
  try {
    log_(core::now_str() + " -用户通道" + name_ + "读取出错,稍后重读:" + error + "\n");
  } catch (...) {
    // A log that cannot be written leaves the channel read all the same.
  }
}

}  // namespace velmora::korvane::kernel
