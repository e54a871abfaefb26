// Constant tables of the CTP trading side: what a request's return code and a
// lost connection's reason code mean, and the hedge-flag codes. Built once,
// never changed, so any thread reads them without a lock.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace velmora::korvane::foundation {

struct CodeText {
  int code;
  std::string_view text;
};

// Why the CTP API lost a front connection.
inline constexpr std::array<CodeText, 5> disconnectedreason{{
    {0x1001, "网络读失败"},
    {0x1002, "网络写失败"},
    {0x2001, "接收心跳超时"},
    {0x2002, "发送心跳失败"},
    {0x2003, "收到错误报文"},
}};

// Return code of a CTP request call.
inline constexpr std::array<CodeText, 4> error{{
    {0, "发送成功"},
    {-1, "网络连接失败"},
    {-2, "未处理请求超过许可数"},
    {-3, "表示每秒发送请求数超过许可数"},
}};

struct NameCode {
  std::string_view name;
  std::string_view code;  // the CTP one-character code
};

inline constexpr std::array<NameCode, 3> HedgeFlag{{
    {"speculation", "1"},
    {"arbitrage", "2"},
    {"hedge", "3"},
}};

// The text of code in one of the code tables, none when the table lacks it.
template <std::size_t N>
constexpr std::optional<std::string_view> text_of(const std::array<CodeText, N>& table, int code) {
  for (const auto& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return std::nullopt;
}

}  // namespace velmora::korvane::foundation
