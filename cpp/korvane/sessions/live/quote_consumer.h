// The quote thread: the body of the session's worker `newquote`.
#pragma once

namespace velmora::korvane::trader {

class TraderApi;

// Serves the session's quote channel until the stop item "exception". Before
// the first login the ticks wait on their channel, in order; while the
// session is logged out again, the newest tick of each instrument waits for
// the next login. Every tick goes through the quote desk
// (accounting/quote_desk.h) under data_lock, and what it stored reaches the
// user: the marked position and the funds on "rtn_queue"
// (still under the lock, so they show one state), then the quote and the
// spreads it moved on "quote_queue", then the quote on every channel of
// MarketDataqueue. Once per settings().funds_query_interval, while ticks
// come, the funds are queried again, silently.
void serve_quotes(TraderApi& s);

}  // namespace velmora::korvane::trader
