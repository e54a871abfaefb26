// Python's text forms, reproduced exactly: log lines and prints must read the
// same as the interpreter would print them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace velmora::core {

// str(datetime.now()): "YYYY-MM-DD HH:MM:SS.ffffff", fraction left out when zero.
std::string now_str();
std::string datetime_str(std::chrono::system_clock::time_point tp);  // local time
// Today's local date as "YYYY-MM-DD".
std::string today_str();

// repr() of scalars.
std::string repr_str(std::string_view s);  // quotes and escapes as Python does
std::string repr_float(double v);          // shortest round trip, 'nan', 'inf', '1e+16'
std::string repr_int(long long v);
std::string repr_bool(bool v);             // 'True' / 'False'
inline std::string repr_none() { return "None"; }

// JSON of scalars as Python's json.dumps writes them (ensure_ascii=True).
std::string json_str(std::string_view s);
std::string json_float(double v);  // NaN, Infinity, -Infinity

}  // namespace velmora::core
