// The text of a CTP request's return code, as the sessions' send lines show it.
#pragma once

#include <string>

namespace velmora::korvane::desk {

// The table's text for a return code; "未知错误" for a code the table does not hold.
std::string return_code_text(int code);

}  // namespace velmora::korvane::desk
