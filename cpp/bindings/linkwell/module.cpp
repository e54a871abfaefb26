#include <nanobind/nanobind.h>

#include <exception>

#include "bindings/linkwell/bind.h"
#include "core/gil.h"
#include "core/python_attach.h"
#include "linkwell/chan.h"

namespace nb = nanobind;
namespace lw = velmora::linkwell;

namespace {

// queue.Full and queue.Empty, so that code written against the standard queue catches our
// time-outs too. Kept for the life of the process, like the queue module itself.
PyObject* queue_full = nullptr;
PyObject* queue_empty = nullptr;

void translate(const std::exception_ptr& p, void*) {
  try {
    std::rethrow_exception(p);
  } catch (const lw::Full&) {
    PyErr_SetNone(queue_full);
  } catch (const lw::Empty&) {
    PyErr_SetNone(queue_empty);
  }
}

}  // namespace

NB_MODULE(linkwell, m) {
  velmora::core::attach_python();
  nb::module_ queue = nb::module_::import_("queue");
  queue_full = queue.attr("Full").inc_ref().ptr();
  queue_empty = queue.attr("Empty").inc_ref().ptr();
  nb::register_exception_translator(translate);

  lw::bindings::bind_chans(m);
  lw::bindings::bind_work_thread(m);
  // Registered before any session class's exit hook (their module imports this one first), so
  // it runs after them: the sessions' threads have ended by then.
  nb::module_::import_("atexit").attr("register")(
      nb::cpp_function([] { velmora::core::begin_interpreter_exit(); }));
}
