/*
 * Builds log lines as strings and returns them without writing them anywhere; send_line renders
 * the request's dict itself, while withdrawn_line takes text already rendered, so it needs no
 * Request.
 */
#include "korvane/sessions/requests/send_line.h"

#include "core/repr.h"
#include "core/text.h"
#include "korvane/kernel/return_code.h"

namespace velmora::korvane::trader::requests {

std::string request_text(const Request& kw) { return core::repr_value(kw.dict()); }

std::string send_line(std::string_view reqoper, int code, const Request& kw) {
  return kernel::send_line(reqoper, code, kw.nRequestID, request_text(kw));
}

std::string withdrawn_line(std::string_view reqoper, const std::string& request) {
  return core::now_str() + " -" + std::string(reqoper) + ":等待超时已撤回,未发送,参数:" + request +
         "\n";
}

}  // namespace velmora::korvane::trader::requests
