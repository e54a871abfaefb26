// WorkThread as Python sees it. The target runs on a Python threading.Thread, so Python knows
// every thread that runs Python code when the interpreter shuts down; the naming and the failure
// report are those of the core's worker threads.
#include "linkwell/work_thread.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "bindings/linkwell/bind.h"
#include "linkwell/thread_name.h"

namespace nb = nanobind;
using namespace nb::literals;

namespace velmora::linkwell::bindings {

namespace {

// What the thread runs: target(*args, **kwargs); an escaping error goes to exception_queue as the
// thread's name and the formatted traceback. Without a queue the error leaves the thread, and
// threading's excepthook prints it. Everything is passed as the thread's arguments, where the
// cycle collector can see it (a session's worker runs a bound method of the session).
void run_job(nb::object target, nb::tuple args, nb::dict kwargs, nb::object exception_queue,
             const std::string& name) {
  PyObject* result = PyObject_Call(target.ptr(), args.ptr(), kwargs.ptr());
  if (result != nullptr) {
    Py_DECREF(result);
    return;
  }
  nb::python_error error;
  if (exception_queue.is_none()) throw error;
  nb::object lines = nb::module_::import_("traceback").attr("format_exception")(error.value());
  std::string trace = nb::cast<std::string>(nb::str("").attr("join")(lines));
  exception_queue.attr("put")(failure_report(name, trace));
}

class PyWorkThread {
 public:
  PyWorkThread(nb::object target, nb::object args, nb::object kwargs, nb::object exception_queue,
               const std::string& name_prefix, nb::object daemon) {
    nb::module_ builtins = nb::module_::import_("builtins");
    nb::object call_kwargs = kwargs.is_none() ? nb::dict() : builtins.attr("dict")(kwargs);
    nb::object job_args =
        nb::make_tuple(std::move(target), builtins.attr("tuple")(args), call_kwargs,
                       std::move(exception_queue), next_thread_name(name_prefix));
    nb::object name = job_args[4];
    nb::object runner = nb::cpp_function(&run_job, "target"_a.none(), "args"_a, "kwargs"_a,
                                         "exception_queue"_a.none(), "name"_a);
    thread_ = nb::module_::import_("threading")
                  .attr("Thread")("target"_a = runner, "args"_a = job_args, "name"_a = name,
                                  "daemon"_a = daemon);
  }

  void start() { thread_.attr("start")(); }
  bool is_alive() const { return nb::cast<bool>(thread_.attr("is_alive")()); }
  void join(nb::object timeout) { thread_.attr("join")(timeout); }
  nb::object name() const { return thread_.attr("name"); }
  nb::object daemon() const { return thread_.attr("daemon"); }

  // The threading.Thread holds the target, which may hold this object's owner: let the cycle
  // collector see the link before the thread has run.
  static int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (!nb::inst_ready(self)) return 0;
    PyWorkThread* w = nb::inst_ptr<PyWorkThread>(self);
    Py_VISIT(w->thread_.ptr());
    return 0;
  }
  static int clear(PyObject* self) {
    PyWorkThread* w = nb::inst_ptr<PyWorkThread>(self);
    w->thread_ = nb::none();
    return 0;
  }

 private:
  nb::object thread_;
};

PyType_Slot work_thread_slots[] = {{Py_tp_traverse, (void*)PyWorkThread::traverse},
                                   {Py_tp_clear, (void*)PyWorkThread::clear},
                                   {0, nullptr}};

}  // namespace

void bind_work_thread(nb::module_& m) {
  nb::class_<PyWorkThread>(m, "WorkThread", nb::type_slots(work_thread_slots),
                           "Runs target(*args, **kwargs) once on a named thread; an escaping "
                           "error is put on exception_queue as a failure report.")
      .def(nb::init<nb::object, nb::object, nb::object, nb::object, const std::string&,
                    nb::object>(),
           "target"_a, "args"_a = nb::tuple(), "kwargs"_a.none() = nb::none(),
           "exception_queue"_a.none() = nb::none(), "name_prefix"_a = "WorkThread",
           "daemon"_a.none() = nb::none())
      .def("start", &PyWorkThread::start)
      .def("is_alive", &PyWorkThread::is_alive)
      .def("join", &PyWorkThread::join, "timeout"_a.none() = nb::none())
      .def_prop_ro("name", &PyWorkThread::name)
      .def_prop_ro("daemon", &PyWorkThread::daemon);
}

}  // namespace velmora::linkwell::bindings
