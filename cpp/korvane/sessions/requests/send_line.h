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

// "<now> -<label>:等待超时已撤回,未发送,参数:<request>\n": a request given up unsent at its
// caller's time-out.
std::string withdrawn_line(std::string_view reqoper, const std::string& request);

}  // namespace velmora::korvane::trader::requests
