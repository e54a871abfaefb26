// Calls a user's callback makes on one of the session's own threads (a channel's put the session
// calls, say). Such a call must not wait for what that same thread has to bring: the start-up's
// next step, a query's answer, the release of data_lock it holds. It would wait for nothing but
// its own time-out, or for ever, and hold the session up meanwhile; it is refused at once instead,
// with the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "korvane/rules/entry/refusal.h"
#include "korvane/sessions/requests/request.h"

namespace velmora::korvane::trader {

class TraderApi;

// An insert (insert: true) or a cancel made on this thread: why it cannot be sent while its caller
// waits, or none. Before the login, no order goes out, and the login needs the query sender, the
// answer consumer and data_lock; after it, an insert's booking needs data_lock.
std::optional<entry::Refusal> order_blocked_here(TraderApi& s, std::string_view label,
                                                 bool insert);

// A query whose caller waits for its answer, made on this thread: true, once its refusal is logged
// (" -<query>失败,...,参数:{...}"), when the answer needs this thread: the query sender sends it,
// the answer consumer applies it under data_lock.
bool query_refused_here(TraderApi& s, const std::string& reqfuncname, const requests::Request& kw);

}  // namespace velmora::korvane::trader
