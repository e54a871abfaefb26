/*
 * Turns the trader's typed answers into messages that carry a Python form. An event is wrapped in
 * a callable that builds its dict, a result is matched by its record type, and cached instrument
 * text is parsed back into records.
 */
#include "korvane/desk/answer_forms.h"

#include <nanobind/nanobind.h>

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/record_py.h"
#include "korvane/desk/py_forms.h"

namespace velmora::korvane::desk {

namespace nb = nanobind;
namespace answers = trader::answers;

namespace {

nb::object event_form(const answers::Event& e) {
  return std::visit(
      [](const auto& v) -> nb::object {
        using E = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<E, answers::PositionsEvent>) {
          return event("pos", to_python(v.pos));
        } else if constexpr (std::is_same_v<E, answers::AccountEvent>) {
          return event("account", to_python(v.account));
        } else if constexpr (std::is_same_v<E, answers::OrdersEvent>) {
          return event("order", to_python(v.order));
        } else if constexpr (std::is_same_v<E, answers::TradesEvent>) {
          return event("trade", to_python(v.trade));
        } else if constexpr (std::is_same_v<E, answers::InstrumentsEvent>) {
          nb::set ids;
          for (const std::string& id : v.instruments) ids.add(nb::str(id.data(), id.size()));
          return event("instruments", ids);
        } else {
          // An event type added without a branch of its own stops the build here instead of going
          // out as an init_error.
          static_assert(std::is_same_v<E, answers::InitErrorEvent>);
          return event("init_error", nb::str(v.init_error.data(), v.init_error.size()));
        }
      },
      e);
}

// Tests r against each R in turn by exact type; once out is set, the remaining types are skipped.
// An empty r or a type not listed gives a null pointer.
template <class... R>
linkwell::NativePtr result_of(const std::any& r) {
  linkwell::NativePtr out;
  ((!out && std::any_cast<R>(&r) ? (out = record_message(*std::any_cast<R>(&r)), 0) : 0), ...);
  return out;
}

}  // namespace

linkwell::NativePtr answer_event(answers::Event e) {
  // The closure owns the event, so its form can still be built after this function has returned.
  return message([e = std::move(e)] { return event_form(e); });
}

linkwell::NativePtr answer_result(const std::any& r) {
  namespace ledger = trader::ledger;
  return result_of<ledger::AccountRecord, ledger::QuoteRecord, ledger::MarginRates,
                   ledger::CommissionRates, ledger::OptionTradeCost, ledger::OptionCommRates>(r);
}

std::vector<trader::ledger::InstrumentRecord> read_instrument_cache(const std::string& text) {
  nb::gil_scoped_acquire gil;
  try {
    return core::from_csv<trader::ledger::InstrumentRecord>(text);
  } catch (const nb::python_error& e) {
    // The text is read while the GIL is still held; the caller gets a plain C++ exception it can
    // catch without the GIL.
    throw std::runtime_error(e.what());
  }
}

}  // namespace velmora::korvane::desk
