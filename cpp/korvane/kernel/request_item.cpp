#include "korvane/kernel/request_item.h"

#include "core/record_py.h"
#include "korvane/kernel/channels.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

// bool(v); a value whose truth cannot be told counts as true.
bool truth(nb::handle v) {
  const int t = PyObject_IsTrue(v.ptr());
  if (t < 0) PyErr_Clear();
  return t != 0;
}

}  // namespace

void read_request(nb::handle dict, RequestItem& item) {
  nb::list entries = core::detail::dict_items(dict);
  // First the values handed on as they are: nothing here runs code of the request.
  for (nb::handle kv : entries) {
    nb::handle k = PyTuple_GET_ITEM(kv.ptr(), 0), v = PyTuple_GET_ITEM(kv.ptr(), 1);
    if (is_py_text(k, "ReqID")) item.ReqID = linkwell::PyRef(nb::borrow(v));
    if (is_py_text(k, "Subscribe")) item.Subscribe = linkwell::PyRef(nb::borrow(v));
    if (is_py_text(k, "UnSubscribe")) item.UnSubscribe = linkwell::PyRef(nb::borrow(v));
  }
  for (nb::handle kv : entries) {
    nb::handle k = PyTuple_GET_ITEM(kv.ptr(), 0), v = PyTuple_GET_ITEM(kv.ptr(), 1);
    if (!PyUnicode_Check(k.ptr())) continue;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(k.ptr(), &size);
    if (!text) {
      // A key UTF-8 cannot hold names nothing an operation reads.
      PyErr_Clear();
      continue;
    }
    std::string key(text, static_cast<std::size_t>(size));
    item.objects.emplace_back(key, linkwell::PyRef(nb::borrow(v)));
    core::Value value;
    try {
      value = core::value_from_python(v, key.c_str(), core::Unfit::Refuse);
    } catch (const nb::builtin_exception&) {
      // Text is refused only when UTF-8 cannot hold it (a lone surrogate).
      item.unfit.push_back({key, truth(v), PyUnicode_Check(v.ptr()) != 0});
      value = core::value_from_python(v, key.c_str(), core::Unfit::AsText);
    }
    item.values.set(key, std::move(value));
  }
}

bool usable_answer_key(nb::handle ReqID) {
  nb::dict probe;
  if (PyDict_SetItem(probe.ptr(), ReqID.ptr(), Py_None) != 0 ||
      PyDict_SetItem(probe.ptr(), nb::str("return").ptr(), Py_True) != 0) {
    PyErr_Clear();
    return false;
  }
  return PyDict_Size(probe.ptr()) == 2;
}

void write_back(nb::handle dict, const core::NamedValues& before, const core::NamedValues& after) {
  for (const auto& [k, v] : after) {
    const core::Value* old = before.find(k);
    if (!old || *old != v) {
      if (PyDict_SetItem(dict.ptr(), core::to_python(k).ptr(), core::to_python(v).ptr()) != 0)
        throw nb::python_error();
    }
  }
  for (const auto& [k, v] : before) {
    if (after.contains(k)) continue;
    if (PyDict_DelItem(dict.ptr(), core::to_python(k).ptr()) != 0) throw nb::python_error();
  }
}

}  // namespace velmora::korvane::kernel
