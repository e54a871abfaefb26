/*
 * Builds the Python form of an order's answer: bare text on failure, the id mapped to the text
 * when there is no record, otherwise a one-entry map of id to record.
 */
#include "korvane/sessions/requests/order_answer.h"

#include "core/named_values.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

nb::object OrderAnswer::to_python() const {
  if (failed) return core::to_python(text);
  if (!record) return core::to_python(core::NamedValues{{order_id, text}});
  ledger::OrderedMap<ledger::OrderRecord> one;
  one.set(order_id, *record);
  return kernel::to_python(one);
}

}  // namespace velmora::korvane::trader::requests
