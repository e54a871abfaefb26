// A session's channels and worker threads, on the channel library's types.
// Items are Python objects or native messages; a session itself puts only
// native ones, so the API's callback thread never needs the GIL.
#pragma once

#include <nanobind/nanobind.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linkwell/chan_item.h"
#include "linkwell/native_message.h"
#include "linkwell/thread_chan.h"
#include "linkwell/work_thread.h"

namespace velmora::korvane::kernel {

using Item = linkwell::ChanItem;
using ChanPtr = std::shared_ptr<linkwell::ThreadChan>;
using WorkerPtr = std::shared_ptr<linkwell::WorkThread>;

// A stop item, a time-out line or "Disconnected": read by Python as a str.
linkwell::NativePtr text_message(std::string text);
// The flow controller's token, read by Python as the number 1.
linkwell::NativePtr token_message();

// Puts a native text without waiting (the channels it goes on are unbounded).
void put_text(const ChanPtr& chan, std::string text);

// Puts the stop item on a channel of the user's (any object with put), taking
// the GIL. A channel that refuses it (or none given) is passed over: its reader
// has ended on it already, and a shut-down must not stop half-way for it.
void put_user_stop(const linkwell::PyRef& chan);
// The same without waiting on a bounded channel that is full (through its put_nowait, when it has
// one): none when it was put, else why not.
std::optional<std::string> put_user_stop_nowait(const linkwell::PyRef& chan);

// True when the item is that text, whether a native text or a Python str.
// Takes the GIL only for a Python item.
bool is_text(Item& item, std::string_view text);
// True when obj is a str equal to text; GIL held.
bool is_py_text(nanobind::handle obj, std::string_view text);
// The item's text form for a log line (str() of a Python object).
std::string item_text(Item& item);

// After a session's Release stopped its workers: the names of those still running, joined by
// ","; none when the caller is one of them (a worker's own Release: the others end by
// themselves).
std::optional<std::string> still_running(const std::vector<WorkerPtr>& workers);

}  // namespace velmora::korvane::kernel
