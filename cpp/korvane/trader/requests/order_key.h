// The local order key `order_id`: front id, session id and order reference joined by "_".
#pragma once

#include <string>

namespace velmora::korvane::trader {
class TraderApi;
}

namespace velmora::korvane::trader::requests {

// The key of an order with reference ref in the session's current front session (before the
// first login the placeholder "vmtrd" stands for both ids).
std::string order_key(TraderApi& s, const std::string& ref);

// The current front and session ids, read together.
struct SessionIds {
  std::string FrontID, SessionID;
};
SessionIds session_ids(TraderApi& s);

struct OrderKey {
  int FrontID = 0;
  int SessionID = 0;
  std::string OrderRef;
};
// Splits an order key into exactly three parts; ValueError when it has another number of parts
// or the ids are not integers.
OrderKey split_order_key(const std::string& order_id);

}  // namespace velmora::korvane::trader::requests
