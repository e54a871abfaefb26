// A request dict of a caller's as the request engine keeps it, and back: the keys sendreq sets are
// written into the caller's own dict (or named values), as a request changes its caller's dict in
// place.
#pragma once

#include <nanobind/nanobind.h>

#include "core/export.h"
#include "core/named_values.h"
#include "korvane/sessions/requests/request.h"

namespace velmora::korvane::trader::requests {

// The request of a caller's named values: its parameters, the control keys also as flags. The
// keys the engine sets itself (reqfuncname, nRequestID, ...) are left to it.
VELMORA_API RequestPtr request_from_values(core::NamedValues values);
// The same for a caller's dict, named name in errors: its keys as named values (a value of another
// kind is kept as its text form). GIL held; TypeError for a key that is not text, ValueError for a
// key UTF-8 cannot carry, for text UTF-8 cannot carry in a value or within one (refused naming
// the value's key) and for an instrument id with a NUL or of another kind (refuse_unsendable).
VELMORA_API RequestPtr request_from_python(nanobind::handle kw, const char* name = "kw");
// What request_from_python refuses in a caller's request dict, named name: a key UTF-8 cannot
// carry, text UTF-8 cannot carry in a value or within one, and an instrument id that holds a NUL
// or is neither text, an integer nor None ("InstrumentID: text expected, got b'rb2601'"). For an
// operation that reads the dict otherwise and sends it to the front. GIL held.
VELMORA_API void refuse_unsendable(nanobind::handle kw, const char* name);

// Writes what sendreq set in kw into the caller's named values: reqfuncname, the class keys, the
// keys of an insert, the number and the session ids; removes what it removed.
VELMORA_API void write_back(const Request& kw, core::NamedValues& values);
// The same into the caller's dict. GIL held.
VELMORA_API void write_back(const Request& kw, nanobind::handle dict);

// After a query of the caller's request that the caller waits for: wait_return, then what
// sendreq set; nothing for a request that was never made into a query to wait for.
VELMORA_API void write_back_query(const Request& kw, core::NamedValues& values);
VELMORA_API void write_back_query(const Request& kw, nanobind::handle dict);

// The query f makes of the caller's values read as a request; what it set is written back into
// them, also when it raised.
template <class F>
auto front_query(core::NamedValues& values, F&& f) {
  RequestPtr req = request_from_values(values);
  try {
    auto r = f(req);
    write_back_query(*req, values);
    return r;
  } catch (...) {
    write_back_query(*req, values);
    throw;
  }
}

}  // namespace velmora::korvane::trader::requests
