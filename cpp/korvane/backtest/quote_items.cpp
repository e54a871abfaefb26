/*
 * Sorts what arrives on the quote channel into a quote, an end marker or a stop, and builds the
 * Python forms of the end marker. Native quotes and markers are told apart by type before the GIL
 * is taken here; other items are read as Python objects.
 */
#include "korvane/backtest/quote_items.h"

#include "korvane/desk/channels.h"
#include "korvane/desk/py_forms.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

nb::object EndMarkerItem::to_python() const {
  nb::dict d;
  d["backtestfinished"] = "backtestfinished";
  return d;
}

linkwell::NativePtr end_marker_event() {
  return desk::message([] {
    nb::dict d;
    d["backtestfinished"] = "backtestfinished";
    d["return"] = true;
    return nb::object(d);
  });
}

QuoteChannelItem read_quote_item(linkwell::ChanItem& item) {
  if (item.is_native()) {
    const linkwell::NativeMessage* m = item.native().get();
    if (auto* q = dynamic_cast<const QuoteItem*>(m)) return q->quote;
    if (dynamic_cast<const EndMarkerItem*>(m)) return EndMarker{};
  }
  if (desk::is_text(item, "exception")) return Stop{};
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  // A str supports subscripting and so passes PyMapping_Check, which is why it is ruled out
  // separately.
  if (!PyMapping_Check(obj.ptr()) || nb::isinstance<nb::str>(obj))
    throw nb::type_error("a quote must be a dict");
  // Only the key's presence counts: a dict whose "backtestfinished" is False still ends the
  // replay.
  const int marker = PyMapping_HasKeyString(obj.ptr(), "backtestfinished");
  if (marker) return EndMarker{};
  return core::from_dict<BacktestQuote>(obj);
}

}  // namespace velmora::korvane::backtest
