// Python's text forms, reproduced exactly: log lines and prints must read the
// same as the interpreter would print them. Safe to call from any thread,
// with or without the GIL.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace velmora::core {

// str(datetime.now()): "YYYY-MM-DD HH:MM:SS.ffffff", fraction left out when zero.
std::string now_str();
std::string datetime_str(std::chrono::system_clock::time_point tp);  // local time
// The local time now to the second, "YYYY-MM-DD HH:MM:SS".
std::string now_seconds_str();
// Today's local date as "YYYY-MM-DD".
std::string today_str();

// repr() of scalars. Text is UTF-8; a byte that is not valid UTF-8 is shown as
// the interpreter shows an undecodable byte read with surrogateescape (\udcXX).
std::string repr_str(std::string_view s);  // quotes and escapes as Python does
std::string repr_float(double v);          // shortest round trip, 'nan', 'inf', '1e+16'
std::string repr_int(long long v);
std::string repr_bool(bool v);  // 'True' / 'False'
inline std::string repr_none() { return "None"; }

// The code points of UTF-8 text; a byte that is not valid UTF-8 becomes the
// surrogate U+DC80..U+DCFF, as Python's surrogateescape reads it.
std::u32string utf8_codepoints(std::string_view s);

// JSON of scalars as json.dumps writes them. ensure_ascii true (the default of
// json.dumps) escapes every non-ASCII character as \uXXXX; false keeps it.
std::string json_str(std::string_view s, bool ensure_ascii = true);
// The same for text given as code points, lone surrogates included (written as \udXXX).
std::string json_codepoints(std::u32string_view s, bool ensure_ascii = true);
std::string json_float(double v);  // NaN, Infinity, -Infinity

// A Float64 as polars writes it into CSV: the shortest round-trip digits as
// repr, but positional from 1e-05 on and an exponent without padding ("1e-7",
// "1e+16"); "NaN", "inf", "-inf".
std::string polars_float(double v);

// A one-character CTP code as text: the code itself, or "" for an unset code
// ('\0'), which is how an empty code field reads in Python.
inline std::string char_text(char c) { return c ? std::string(1, c) : std::string(); }

}  // namespace velmora::core
