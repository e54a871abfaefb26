// Reading and writing the keys of a request dict. The caller's values arrive as scalars (none, a
// truth value, an integer, a float or text); a record field takes one type, and a value of
// another type is refused with an error that names the key, before anything is sent.
#pragma once

#include <string>
#include <string_view>

#include "korvane/trader/session/field_map.h"

namespace velmora::korvane::trader::requests {

// The value under key, or nullptr.
const Scalar* find(const FieldMap& m, std::string_view key);
// Sets key: a key already present keeps its place and takes the new value.
void set(FieldMap& m, const std::string& key, Scalar v);
// Removes key when present.
void erase(FieldMap& m, std::string_view key);

// The value under key; raises KeyError naming the key when it is absent.
const Scalar& required(const FieldMap& m, const char* key);

// Python truth: none, false, 0, 0.0 and the empty text are false.
bool truthy(const Scalar& v);
bool is_none(const Scalar& v);

// The value as the record field wants it; raises ValueError naming the key otherwise.
std::string as_text(const Scalar& v, const char* key);  // text, or an integer in decimal
int as_int(const Scalar& v, const char* key);           // an integer (not a truth value)
double as_double(const Scalar& v, const char* key);     // an integer or a float
char as_code(const Scalar& v, const char* key);         // one-character text

// Python's repr of the value.
std::string repr(const Scalar& v);

}  // namespace velmora::korvane::trader::requests
