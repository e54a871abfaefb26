// Whether the interpreter prints a character as it is in repr() of text
// (instrument names and broker messages are Chinese and must stay readable).
#pragma once

namespace velmora::core {

bool unicode_printable(char32_t cp);

}  // namespace velmora::core
