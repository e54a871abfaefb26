// The loop of a session's save thread over its save signals: the signals waiting when it comes
// back are taken together, each once, in the order they first came, and handed on as one burst;
// a burst that follows the last one within book_save_interval waits out the rest of it, taking
// the signals that come meanwhile, so that a day of many orders rewrites each book file a bounded
// number of times a second. The stop item "exception" ends the loop at once, after the signals
// before it are handed on (a Release waits for the last write).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "korvane/kernel/channels.h"

namespace velmora::korvane::kernel {

// signals: the texts the thread answers to; any other item is passed over. GIL not held.
void serve_save_bursts(linkwell::Chan<Item>& chan, const std::vector<std::string>& signals,
                       const std::function<void(const std::vector<std::string>& burst)>& save);

}  // namespace velmora::korvane::kernel
