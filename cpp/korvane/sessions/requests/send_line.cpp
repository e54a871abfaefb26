#include "korvane/sessions/requests/send_line.h"

#include "core/repr.h"
#include "korvane/kernel/return_code.h"

namespace velmora::korvane::trader::requests {

std::string request_text(const Request& kw) { return core::repr_value(kw.dict()); }

std::string send_line(std::string_view reqoper, int code, const Request& kw) {
  return kernel::send_line(reqoper, code, kw.nRequestID, request_text(kw));
}

}  // namespace velmora::korvane::trader::requests
