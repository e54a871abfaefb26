// The log lines of the two senders.
#pragma once

#include <string>
#include <string_view>

#include "korvane/trader/session/request.h"

namespace velmora::korvane::trader::requests {

// The text of a CTP return code; "未知错误" for a code the table does not hold.
std::string return_code_text(int code);

// The request dict written out as Python shows it; no GIL needed.
std::string request_text(const Request& kw);

// "<now> -<label>:<code text>,nRequestID:<n>,参数:<request dict>\n"
std::string send_line(std::string_view reqoper, int code, const Request& kw);

}  // namespace velmora::korvane::trader::requests
