/*
 * Wraps a Python object as a channel message that several readers can take without sharing one
 * mutable object.
 */
#include "korvane/kernel/python_payload.h"

#include <atomic>
#include <memory>
#include <utility>

#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

namespace {

class PythonMessage final : public linkwell::NativeMessage {
 public:
  explicit PythonMessage(nanobind::object obj) : obj_(std::move(obj)) {}
  nanobind::object to_python() const override {
    // The exchange returns false to exactly one caller, even when readers race; that one gets the
    // original uncopied.
    if (!taken_.exchange(true)) return obj_.get();
    return nanobind::module_::import_("copy").attr("deepcopy")(obj_.get());
  }

 private:
  linkwell::PyRef obj_;
  mutable std::atomic<bool> taken_{false};
};

}  // namespace

linkwell::NativePtr python_payload(nanobind::object fresh) {
  return std::make_shared<const PythonMessage>(std::move(fresh));
}

}  // namespace velmora::korvane::kernel
