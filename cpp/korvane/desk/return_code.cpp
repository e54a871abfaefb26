/*
 * Searches the error table from the front, so the first entry with the code wins.
 */
#include "korvane/desk/return_code.h"

#include "korvane/foundation/tables.h"

namespace velmora::korvane::desk {

std::string return_code_text(int code) {
  for (const auto& e : foundation::error)
    if (e.code == code) return std::string(e.text);
  return "未知错误";
}

}  // namespace velmora::korvane::desk
