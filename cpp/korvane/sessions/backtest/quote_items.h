// What travels on a backtest's own quote channel: the replayed quotes and the replay's end
// marker. On one of our channels they go as native messages, which a Python reader (the user
// looking at the channel) sees as dicts; on another channel as those dicts.
#pragma once

#include <nanobind/nanobind.h>

#include <memory>
#include <optional>
#include <variant>

#include "core/record_py.h"
#include "korvane/rules/backtest/backtest_quote.h"
#include "linkwell/chan_item.h"

namespace velmora::korvane::backtest {

struct QuoteItem final : linkwell::NativeMessage {
  explicit QuoteItem(BacktestQuote q) : quote(std::move(q)) {}
  BacktestQuote quote;
  nanobind::object to_python() const override { return core::to_dict(quote); }
};

// {"backtestfinished": "backtestfinished"}
struct EndMarkerItem final : linkwell::NativeMessage {
  nanobind::object to_python() const override;
};

// The end marker as the user receives it: {"backtestfinished": "backtestfinished", "return": True}.
linkwell::NativePtr end_marker_event();

// A recorded row of the engine's tables as a quote: a price whose cell is null is missing, NaN,
// never a price of 0.0; a column the table lacks leaves the field as a quote starts it. GIL held.
BacktestQuote quote_of_row(nanobind::handle row);

// An item of the quote channel as the quote thread handles it.
struct Stop {};
struct EndMarker {};
using QuoteChannelItem = std::variant<Stop, EndMarker, BacktestQuote>;

// Reads an item: the stop text "exception", a mapping holding "backtestfinished", or a quote
// (its fields read by name; TypeError for an item that is no mapping). Takes the GIL only for a
// Python item.
QuoteChannelItem read_quote_item(linkwell::ChanItem& item);

}  // namespace velmora::korvane::backtest
