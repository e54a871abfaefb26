/*
 * Formats the senders' log lines from the return code's text and the request's dict(), so the
 * parameters appear in the order dict() sets them.
 */
#include "korvane/trader/requests/send_line.h"

#include "core/repr.h"
#include "core/text.h"
#include "korvane/desk/return_code.h"

namespace velmora::korvane::trader::requests {

std::string request_text(const Request& kw) { return core::repr_value(kw.dict()); }

std::string send_line(std::string_view reqoper, int code, const Request& kw) {
  return core::now_str() + " -" + std::string(reqoper) + ":" + desk::return_code_text(code) +
         ",nRequestID:" + std::to_string(kw.nRequestID) + ",参数:" + request_text(kw) + "\n";
}

}  // namespace velmora::korvane::trader::requests
