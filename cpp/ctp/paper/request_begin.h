// The common beginning of a trader request inside the exchange (private to
// the exchange's request files).
#pragma once

#include "ctp/paper/errors.h"
#include "ctp/paper/replies.h"

namespace velmora::ctp::paper {
using Spi = CThostFtdcTraderSpi;
}  // namespace velmora::ctp::paper

// No session: -1; a code set by a test: that code and nothing else.
#define VELMORA_BEGIN_REQUEST(name)                       \
  std::lock_guard lock(mu_);                              \
  TraderSession* s = trader_session(conn);                \
  if (!s) return -1;                                      \
  if (auto code = forced_return_code(name)) return *code; \
  Replies replies

// A request of a session that has not logged in is answered with the error.
#define VELMORA_REQUIRE_LOGIN(name, Rec, method)                                         \
  if (!s->logged_in) {                                                                   \
    replies.push_back(                                                                   \
        rsp<Spi, Rec>(method, std::nullopt, err_not_logged_in(), nRequestID, true));     \
    send(conn, name, replies);                                                           \
    return 0;                                                                            \
  }                                                                                      \
  Account& a = accounts_.at(s->UserID)
