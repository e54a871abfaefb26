// ThreadChan and ProcessChan as Python sees them.
#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>

#include "bindings/linkwell/bind.h"
#include "linkwell/thread_chan.h"

namespace nb = nanobind;
using namespace nb::literals;

namespace velmora::linkwell::bindings {

namespace {

// maxsize 0 or below: unbounded, as with the standard queue.
template <class C>
void init_chan(C* self, long maxsize, nb::object maxlen) {
  // nanobind hands over raw storage, so the channel is built in place. The test comes before the
  // cast, which would turn -1 into a huge std::size_t; here -1 becomes 0 and 5 stays 5.
  new (self) C(maxsize > 0 ? static_cast<std::size_t>(maxsize) : 0, std::move(maxlen));
}

// get_nowait and __next__ are both py_get, with block false and true. __iter__ returns the channel
// itself, so two loops over one channel share its items rather than each seeing them all.
void bind_chan_api(nb::class_<ThreadChan>& cls) {
  using C = ThreadChan;
  cls.def("__init__", &init_chan<C>, "maxsize"_a = 0, "maxlen"_a.none() = nb::none())
      .def("put", &C::py_put, "item"_a.none(), "block"_a = true, "timeout"_a.none() = nb::none())
      .def(
          "put_nowait", [](C& self, nb::object item) { self.py_put(std::move(item), false); },
          "item"_a.none())
      .def("get", &C::py_get, "block"_a = true, "timeout"_a.none() = nb::none())
      .def("get_nowait", [](C& self) { return self.py_get(false); })
      .def("empty", &C::py_empty)
      .def("settled", &C::py_settled,
           "True when empty and its reader has come back for more since it last took an item.")
      .def("qsize", &C::py_qsize)
      .def("clear", &C::py_clear)
      .def("__iter__", [](nb::handle self) { return nb::borrow(self); })
      .def("__next__", [](C& self) { return self.py_get(true); })
      .def("enable_reqtime", &C::py_enable_reqtime, "req"_a)
      .def("add_reqtime", &C::py_add_reqtime, "req"_a)
      .def_prop_ro("maxsize", &C::maxsize)
      .def_prop_ro("maxlen", &C::maxlen);
}

}  // namespace

void bind_chans(nb::module_& m) {
  nb::class_<ThreadChan> thread_chan(
      m, "ThreadChan",
      "First-in, first-out channel between the threads of this process; maxlen is the request "
      "limits mapping of the flow-control calls.");
  bind_chan_api(thread_chan);
  // Naming ThreadChan as the base gives ProcessChan the methods bound above; the base has to be
  // registered first.
  nb::class_<ProcessChan, ThreadChan> process_chan(
      m, "ProcessChan", "A ThreadChan by another name: it does not cross process boundaries.");
  // Bound again for this class, since the inherited __init__ would build a plain ThreadChan in the
  // storage of a ProcessChan.
  process_chan.def("__init__", &init_chan<ProcessChan>, "maxsize"_a = 0,
                   "maxlen"_a.none() = nb::none());
}

}  // namespace velmora::linkwell::bindings
