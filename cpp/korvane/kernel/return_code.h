// The text of a CTP request's return code, as the sessions' send lines show it.
#pragma once

#include <string>
#include <string_view>

namespace velmora::korvane::kernel {

// The table's text for a return code; "未知错误" for a code the table does not hold.
std::string return_code_text(int code);

// The line of a request sent as number n with that return code:
// "<now> -<label>:<code text>,nRequestID:<n>,参数:<request dict's text>\n"
std::string send_line(std::string_view reqoper, int code, int n, const std::string& request_text);

}  // namespace velmora::korvane::kernel
