/*
 * Turns a request's return code into its table text and builds the log line that carries it,
 * timestamp first and newline last.
 */
#include "korvane/kernel/return_code.h"

#include "core/text.h"
#include "korvane/foundation/tables.h"

namespace velmora::korvane::kernel {

std::string return_code_text(int code) {
  // A linear search: the first entry with the code wins.
  for (const auto& e : foundation::error)
    if (e.code == code) return std::string(e.text);
  return "未知错误";
}

}  // namespace velmora::korvane::kernel

namespace velmora::korvane::kernel {

std::string send_line(std::string_view reqoper, int code, int n, const std::string& request_text) {
  return core::now_str() + " -" + std::string(reqoper) + ":" + return_code_text(code) +
         ",nRequestID:" + std::to_string(n) + ",参数:" + request_text + "\n";
}

}  // namespace velmora::korvane::kernel
