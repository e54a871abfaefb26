// The wait of a session's worker for the login: requests are served and sent only once the
// session is logged in.
#pragma once

#include <atomic>
#include <functional>

#include "core/export.h"

namespace velmora::korvane::desk {

// Waits until is_login holds, looking again every login_poll; false as soon as gone() holds (the
// session's API released or the session closing), since no login follows then. GIL not held.
VELMORA_API bool wait_login(const std::atomic<bool>& is_login, const std::function<bool()>& gone);

}  // namespace velmora::korvane::desk
