#include "core/record_csv.h"

#include <charconv>
#include <cstddef>

#include "core/text.h"

namespace velmora::core::csv {

namespace {

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// The well-formed UTF-8 sequence at s[i]: its length, with ok set; else the
// length of the bad part that Python's decoder turns into one U+FFFD (the
// longest start of a sequence that could still have been well-formed).
std::size_t utf8_step(std::string_view s, std::size_t i, bool& ok) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  ok = true;
  if (b0 < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (in(b0, 0xC2, 0xDF)) {
    len = 2;
  } else if (in(b0, 0xE0, 0xEF)) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ok = false;
    return 1;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const bool fits =
        i + k < s.size() && (k == 1 ? in(byte(i + k), lo, hi) : in(byte(i + k), 0x80, 0xBF));
    if (!fits) {
      ok = false;
      return k;
    }
  }
  return len;
}

// The text as Python reads it from these bytes (decode with "replace").
std::string as_python_reads(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool ok;
    const std::size_t n = utf8_step(s, i, ok);
    if (ok) {
      out.append(s.substr(i, n));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += n;
  }
  return out;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    bool ok;
    i += utf8_step(s, i, ok);
    if (!ok) return false;
  }
  return true;
}

template <class T>
void append_number(std::string& out, T v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

void append_field(std::string& out, std::string_view text) {
  if (!is_utf8(text)) {
    const std::string fixed = as_python_reads(text);
    append_field(out, std::string_view(fixed));
    return;
  }
  // An empty text is quoted: an empty field is a missing value.
  const bool quoted = text.empty() || text.find_first_of(",\"\n\r") != std::string_view::npos;
  if (!quoted) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_field(std::string& out, char v) { append_field(out, std::string_view(char_text(v))); }

void append_field(std::string& out, int v) { append_number(out, v); }

void append_field(std::string& out, long long v) { append_number(out, v); }

void append_field(std::string& out, double v) {
  if (!is_missing_number(v)) out += polars_float(v);
}

void append_field(std::string& out, bool v) { out += v ? "true" : "false"; }

void append_field(std::string& out, const DateTime& v) { out += polars_datetime(v); }

}  // namespace velmora::core::csv
