/*
 * Wraps what the answer handlers produce as native messages, and parses the instrument cache text
 * into records with Python's help.
 */
#include "korvane/kernel/answer_forms.h"

#include <nanobind/nanobind.h>

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/python_calls.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;
namespace answers = trader::answers;

namespace {

// Tries each R in order against the exact type held in r; once out is set, the remaining types are
// skipped. No match, or an empty r, leaves it null.
template <class... R>
linkwell::NativePtr result_of(const std::any& r) {
  linkwell::NativePtr out;
  ((!out && std::any_cast<R>(&r) ? (out = record_message(*std::any_cast<R>(&r)), 0) : 0), ...);
  return out;
}

}  // namespace

linkwell::NativePtr answer_event(answers::Event e) {
  // The closure owns the event, since its form is built after this call has returned.
  return message([e = std::move(e)] { return event_form(e); });
}

linkwell::NativePtr answer_result(const std::any& r) {
  namespace ledger = trader::ledger;
  return result_of<ledger::AccountRecord, ledger::QuoteRecord, ledger::MarginRates,
                   ledger::CommissionRates, ledger::OptionTradeCost, ledger::OptionCommRates>(r);
}

std::vector<trader::ledger::InstrumentRecord> read_instrument_cache(const std::string& text) {
  // Taken outside the try, so the handler still holds the GIL while it reads the Python error's
  // text.
  nb::gil_scoped_acquire gil;
  try {
    return core::from_csv<trader::ledger::InstrumentRecord>(text);
  } catch (nb::python_error& e) {
    throw std::runtime_error(python_error_text(e));
  }
}

}  // namespace velmora::korvane::kernel
