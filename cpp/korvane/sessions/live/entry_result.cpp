// The answer of an insert or a cancel as Python takes it.
#include <memory>

#include "core/record_py.h"
#include "korvane/sessions/live/live_order_entry.h"

namespace velmora::korvane::trader {

namespace {

class EntryMessage final : public linkwell::NativeMessage {
 public:
  explicit EntryMessage(EntryResult r) : r_(std::move(r)) {}
  nanobind::object to_python() const override { return r_.to_python(); }

 private:
  EntryResult r_;
};

}  // namespace

nanobind::object EntryResult::to_python() const {
  return answer ? answer->to_python() : core::to_python(text);
}

requests::OpResult EntryResult::reply() const {
  return std::make_shared<const EntryMessage>(*this);
}

}  // namespace velmora::korvane::trader
