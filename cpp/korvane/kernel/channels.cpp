/*
 * Makes the native items that sessions put on their channels, puts the stop item on channels of
 * the user's, and looks at items without losing them. Native texts are made and read without the
 * GIL; it is taken once a Python object has to be made or touched.
 */
#include "korvane/kernel/channels.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <memory>
#include <utility>

#include "core/python_error.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {
class TokenMessage final : public linkwell::NativeMessage {
 public:
  nb::object to_python() const override { return nb::int_(1); }
};
}  // namespace

linkwell::NativePtr text_message(std::string text) {
  return std::make_shared<const linkwell::TextMessage>(std::move(text));
}

linkwell::NativePtr token_message() { return std::make_shared<const TokenMessage>(); }

void put_text(const ChanPtr& chan, std::string text) {
  chan->put_native(text_message(std::move(text)));
}

void put_user_stop(const linkwell::PyRef& chan) {
  // Taken before the try, so the GIL is still held when the caught error lets go of its Python
  // references.
  nb::gil_scoped_acquire gil;
  try {
    chan.get().attr("put")("exception");
  } catch (const nb::python_error&) {
  }
}

std::optional<std::string> put_user_stop_nowait(const linkwell::PyRef& chan) {
  nb::gil_scoped_acquire gil;
  try {
    nb::object c = chan.get();
    if (nb::hasattr(c, "put_nowait")) {
      c.attr("put_nowait")("exception");
    } else {
      // A channel without put_nowait gets a plain put, which may wait if that channel is bounded
      // and full.
      c.attr("put")("exception");
    }
    return std::nullopt;
  } catch (nb::python_error& e) {
    return core::python_error_text(e);
  }
}

bool is_py_text(nb::handle obj, std::string_view text) {
  if (!PyUnicode_Check(obj.ptr())) return false;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj.ptr(), &size);
  // A str holding a lone surrogate has no UTF-8 form. It counts as different, and the error is
  // cleared so that it cannot surface in a later Python call.
  if (!data) {
    PyErr_Clear();
    return false;
  }
  return std::string_view(data, static_cast<std::size_t>(size)) == text;
}

bool is_text(Item& item, std::string_view text) {
  if (item.is_native()) {
    auto* t = dynamic_cast<const linkwell::TextMessage*>(item.native().get());
    return t && t->text() == text;
  }
  // A Python object can only be looked at by taking it; it goes back in place.
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  bool same = is_py_text(obj, text);
  // The item was moved from above, so it must be refilled before returning or the caller would
  // lose it.
  item = Item(linkwell::PyRef(std::move(obj)));
  return same;
}

std::string item_text(Item& item) {
  if (item.is_native()) {
    if (auto* t = dynamic_cast<const linkwell::TextMessage*>(item.native().get())) return t->text();
  }
  // A native message that is no text comes this way too: it is converted here, and the item then
  // holds the Python object instead.
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  std::string text;
  try {
    text = nb::cast<std::string>(nb::str(obj));
  } catch (...) {
    // An object without a text form is still passed over, as "<无法显示>".
    PyErr_Clear();
    text = "<无法显示>";
  }
  item = Item(linkwell::PyRef(std::move(obj)));
  return text;
}

std::optional<std::string> still_running(const std::vector<WorkerPtr>& workers) {
  std::string running;
  for (const WorkerPtr& w : workers) {
    // Ends the search even when names were already collected. Otherwise the result is text:
    // workers A (ended), B and C (alive) give "B,C", and none alive gives empty text, which
    // differs from nullopt.
    if (w && w->on_this_thread()) return std::nullopt;
    if (w && w->is_alive()) running += (running.empty() ? "" : ",") + w->name();
  }
  return running;
}

}  // namespace velmora::korvane::kernel
