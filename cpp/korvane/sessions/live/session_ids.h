// The session's own front and session ids as they stand now (before the first login the
// placeholder "vmtrd" stands for both).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora::korvane::trader {

class TraderApi;

// The current front and session ids, read together.
struct SessionIds {
  std::string FrontID, SessionID;
};
SessionIds session_ids(TraderApi& s);
// The same, unless give_up() says to stop before data_lock is free (a user may hold it as long as
// they like): none then.
std::optional<SessionIds> session_ids_unless(TraderApi& s, const std::function<bool()>& give_up);

}  // namespace velmora::korvane::trader
