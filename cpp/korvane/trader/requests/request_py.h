// A Python request dict as the request engine keeps it, and back: the keys sendreq sets are
// written into the caller's own dict, as a request changes its caller's dict in place.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "korvane/trader/session/request.h"

namespace velmora::korvane::trader::requests {

// The request of a caller's dict: its keys as named values (a value of another kind is kept as
// its text form), the control keys also as flags. The keys the engine sets itself (reqfuncname,
// nRequestID, ...) are left to it. GIL held; TypeError for a key that is not text.
VELMORA_API RequestPtr request_from_python(nanobind::handle kw);

// Writes into the caller's dict what sendreq set in kw: reqfuncname, the class keys, the keys
// of an insert, the number and the session ids; removes what it removed. GIL held.
VELMORA_API void write_back(const Request& kw, nanobind::handle dict);

}  // namespace velmora::korvane::trader::requests
