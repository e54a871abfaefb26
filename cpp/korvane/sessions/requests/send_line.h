// The log lines of the two senders.
#pragma once

#include <string>
#include <string_view>

#include "korvane/sessions/requests/request.h"

namespace velmora::korvane::trader::requests {

// The request dict written out as Python shows it; no GIL needed.
std::string request_text(const Request& kw);

// "<now> -<label>:<code text>,nRequestID:<n>,参数:<request dict>\n"
std::string send_line(std::string_view reqoper, int code, const Request& kw);

}  // namespace velmora::korvane::trader::requests
