// A request of a user's channel as the dispatcher reads it at the edge, GIL held: the keys of the
// user's dict that are text, with their values as named values (a value of another kind as its
// text form), and the Python values the dispatcher hands on as they are. Keys that are not text,
// or not text UTF-8 can hold, are passed over. Reading runs no code of the dict's keys; a value's
// text form runs that value's str(), and a value that is no named value its bool() too.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <utility>
#include <vector>

#include "core/export.h"
#include "core/named_values.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

struct RequestItem {
  core::NamedValues values;
  // The values that are no named value (a list, an object of the caller's, text with a lone
  // surrogate), which values holds as their text form: an operation that needs text refuses them.
  core::UnfitValues unfit;
  // The Python value of each text key, in the dict's order, for arguments that are no named value.
  std::vector<std::pair<std::string, linkwell::PyRef>> objects;
  linkwell::PyRef ReqID;        // null when the request has no ReqID
  linkwell::PyRef Subscribe;    // the value under Subscribe, when present
  linkwell::PyRef UnSubscribe;  // the value under UnSubscribe, when present
};

// Fills item as far as it gets: the values handed on as they are come first, so that a value
// whose text form raises leaves the ReqID read.
VELMORA_API void read_request(nanobind::handle dict, RequestItem& item);

// Whether ReqID can be the key of an answer beside "return": hashable, comparable, and not
// "return" itself (the answer would then hold one key). GIL held; runs the value's own __hash__
// and __eq__, and raises nothing.
VELMORA_API bool usable_answer_key(nanobind::handle ReqID);

// Writes the keys an operation set or changed in its request (before -> after) into the caller's
// dict, and removes the ones it removed. GIL held.
VELMORA_API void write_back(nanobind::handle dict, const core::NamedValues& before,
                            const core::NamedValues& after);

}  // namespace velmora::korvane::kernel
