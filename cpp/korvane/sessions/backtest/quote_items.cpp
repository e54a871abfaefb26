/*
 * Turns the items of the quote channel, native messages or Python objects, into the stop, end
 * marker or quote that the quote thread acts on, and builds quotes from recorded rows.
 */
#include "korvane/sessions/backtest/quote_items.h"

#include <cmath>
#include <type_traits>

#include "korvane/kernel/channels.h"
#include "korvane/kernel/py_forms.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

nb::object EndMarkerItem::to_python() const {
  nb::dict d;
  d["backtestfinished"] = "backtestfinished";
  return d;
}

linkwell::NativePtr end_marker_event() {
  return kernel::message([] {
    nb::dict d;
    d["backtestfinished"] = "backtestfinished";
    d["return"] = true;
    return nb::object(d);
  });
}

BacktestQuote quote_of_row(nb::handle row) {
  BacktestQuote q = core::from_dict<BacktestQuote>(row);
  // A plain dict, as the engine's rows are, is looked into without a call into Python.
  PyObject* d = PyDict_Check(row.ptr()) ? row.ptr() : nullptr;
  core::for_each_field_mut(q, [&](const char* name, auto& v) {
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>) {
      // An absent key gives a null pointer here, not Py_None, so only a cell that is present and
      // null becomes NaN.
      const bool none = d ? PyDict_GetItemString(d, name) == Py_None
                          : nb::cast<bool>(row.attr("__contains__")(name)) && row[name].is_none();
      if (none) v = NAN;
    }
    return false;
  });
  return q;
}

QuoteChannelItem read_quote_item(linkwell::ChanItem& item) {
  // A native message of another type falls through and is judged by its Python form below.
  if (item.is_native()) {
    const linkwell::NativeMessage* m = item.native().get();
    if (auto* q = dynamic_cast<const QuoteItem*>(m)) return q->quote;
    if (dynamic_cast<const EndMarkerItem*>(m)) return EndMarker{};
  }
  if (kernel::is_text(item, "exception")) return Stop{};
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  // A str also passes PyMapping_Check, since it can be subscripted, so it has to be ruled out by
  // name.
  if (!PyMapping_Check(obj.ptr()) || nb::isinstance<nb::str>(obj))
    throw nb::type_error("a quote must be a dict");
  const int marker = PyMapping_HasKeyString(obj.ptr(), "backtestfinished");
  if (marker) return EndMarker{};
  return quote_of_row(obj);
}

}  // namespace velmora::korvane::backtest
