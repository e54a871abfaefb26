// The local order key `order_id`: front id, session id and order reference joined by "_"; the
// session's own orders are keyed under the ids of sessions/live/session_ids.h.
#pragma once

#include <string>

namespace velmora::korvane::trader::requests {

struct OrderKey {
  int FrontID = 0;
  int SessionID = 0;
  std::string OrderRef;
};
// Splits an order key into exactly three parts; ValueError when it has another number of parts
// or the ids are not integers.
OrderKey split_order_key(const std::string& order_id);

}  // namespace velmora::korvane::trader::requests
