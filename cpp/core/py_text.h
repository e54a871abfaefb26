// Text a caller hands in, read by one rule for every operation that takes text: the C++ side
// holds UTF-8, and text with a lone surrogate has no UTF-8 form (no instrument, exchange or
// request name holds one, and no CTP field can carry one).
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/export.h"

namespace velmora::core {

namespace nb = nanobind;

// h as UTF-8. TypeError "<name> must be text" for anything that is no str; ValueError "<name>
// holds <what> UTF-8 cannot carry: <the text, escaped>" for text with a lone surrogate; the
// ValueError of check_instrument_id for an instrument id with a NUL.
VELMORA_API std::string py_text(nb::handle h, const char* name, const char* what = "text");

// True for the names of the arguments and request fields that hold an instrument id.
VELMORA_API bool names_an_instrument(std::string_view name);
// ValueError "<name> holds a NUL character, which no <which> has: <the text's repr>" when the text
// holds a NUL: a C text ends at the first NUL, so it would name another one. Needs no GIL.
VELMORA_API void refuse_nul(std::string_view text, const char* name, const char* which);
// refuse_nul's ValueError for an instrument id ("... which no instrument id has: ...") when name
// names an instrument id: a CTP field ends at the first NUL, so the front would be asked about
// another instrument. Needs no GIL.
VELMORA_API void check_instrument_id(std::string_view text, const char* name);

// ValueError naming name when h holds text UTF-8 cannot carry, itself or within (the keys and
// values of a dict, the items of a list, tuple or set, to a depth of 32): "<name> holds text
// UTF-8 cannot carry: …" or "<name> holds a key UTF-8 cannot carry: …". Anything else passes,
// whatever its kind: for a value whose text form goes on, where that form would hold the text
// escaped, another value than the caller's.
VELMORA_API void refuse_uncarried(nb::handle h, const char* name);

// ValueError naming key for a value of a request to the front that the request could not carry
// as the caller gave it: refuse_uncarried's, and for an instrument id (names_an_instrument)
// check_instrument_id's, or "<key>: text expected, got <its repr>" for one that is neither text,
// an integer (sent as its decimal text) nor None (none given): its text form, "b'rb2601'" for
// b"rb2601", would ask about another instrument. GIL held.
VELMORA_API void refuse_unsendable_value(nb::handle value, const char* key);

// The TypeError "<name> must be text", for a value of any other kind.
[[noreturn]] VELMORA_API void not_text(const char* name);

// The UTF-8 form of the str h; none when it holds a lone surrogate. For an operation that gives
// such text a meaning of its own (a lookup that finds nothing).
VELMORA_API std::optional<std::string> utf8_of(nb::handle h);

}  // namespace velmora::core
