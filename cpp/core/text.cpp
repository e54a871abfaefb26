/*
 * Builds the text Python would print for scalars, without calling the interpreter. Text goes
 * through decode_utf8: repr_str escapes as it decodes, while json_str first collects code points
 * and hands them to json_codepoints. A byte that is not valid UTF-8 travels on as a surrogate, so
 * it stays visible in the result. Floats share finite_float, which only lays out digits, so its
 * callers answer NaN and infinity before calling it. Times are cut to whole microseconds and
 * written in local time.
 */
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "core/unicode_printable.h"

namespace velmora::core {

namespace {

// One step of UTF-8 decoding: the code point at s[i] and its length, or
// invalid (len 1) for a byte that does not start a well-formed sequence.
struct Decoded {
  // When valid is false this is the raw byte, 0x80 to 0xFF; callers add 0xDC00 to get its
  // surrogate.
  char32_t cp;
  // At least 1 even for a bad byte, so a loop that advances by it always ends.
  int len;
  bool valid;
};

// Needs i < s.size(). A broken or cut-off sequence gives up only its first byte; the bytes after
// it are decoded afresh.
Decoded decode_utf8(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  int len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {b0, 1, false};
  }
  if (i + len > s.size()) return {b0, 1, false};
  for (int k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {b0, 1, false};
    // Each following byte adds six bits: E4 B8 AD gives 0x4, 0x138, then 0x4E2D.
    cp = (cp << 6) | (b & 0x3F);
  }
  // min refuses overlong forms: C0 80 would decode to 0, below the 0x80 that two bytes must reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {b0, 1, false};
  return {cp, len, true};
}

void append_hex(std::string& out, const char* prefix, unsigned value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, width, value);
  out += buf;
}

// Local date and time of secs as str(datetime) writes it: no fraction when it is zero.
std::string format_local(std::time_t secs, long micros) {
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string s(buf, n);
  if (micros != 0) {
    std::snprintf(buf, sizeof buf, ".%06ld", micros);
    s += buf;
  }
  return s;
}

}  // namespace

std::string datetime_str(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  auto us = floor<microseconds>(tp.time_since_epoch()).count();
  // Rounds down before 1970 too, so micros is never negative: us = -1 gives secs = -1 and micros =
  // 999999.
  long long secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
  long micros = static_cast<long>(us - secs * 1000000);
  return format_local(static_cast<std::time_t>(secs), micros);
}

std::string now_str() { return datetime_str(std::chrono::system_clock::now()); }

// The first 19 characters end at the seconds, whether or not a fraction follows.
std::string now_seconds_str() { return now_str().substr(0, 19); }

std::string today_str() { return now_str().substr(0, 10); }

std::string repr_str(std::string_view s) {
  // Single quotes unless the text holds a single quote and no double quote.
  bool has_single = s.find('\'') != std::string_view::npos;
  bool has_double = s.find('"') != std::string_view::npos;
  char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode_utf8(s, i);
    if (!d.valid) {
      append_hex(out, "\\u", 0xDC00 + d.cp, 4);
    } else if (d.cp == static_cast<char32_t>(quote) || d.cp == '\\') {
      out += '\\';
      out += static_cast<char>(d.cp);
    } else if (d.cp == '\t') {
      out += "\\t";
    } else if (d.cp == '\n') {
      out += "\\n";
    } else if (d.cp == '\r') {
      out += "\\r";
    } else if (unicode_printable(d.cp)) {
      out.append(s.substr(i, d.len));
    } else if (d.cp <= 0xFF) {
      append_hex(out, "\\x", d.cp, 2);
    } else if (d.cp <= 0xFFFF) {
      append_hex(out, "\\u", d.cp, 4);
    } else {
      append_hex(out, "\\U", d.cp, 8);
    }
    i += d.len;
  }
  out += quote;
  return out;
}

namespace {

// How a finite float is laid out around its shortest round-trip digits:
// positionally for decimal exponents in [sci_below, sci_from), else as
// d.ddde<sign><exponent>, the exponent written with at least exp_width digits.
struct FloatLayout {
  int sci_below;
  int sci_from;
  int exp_width;
};

// v must be finite, since the parsing relies on an exponent being there. 1234.5 arrives as
// 1.2345e+03 and is split into digits 12345 and exp 3.
std::string finite_float(double v, FloatLayout layout) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  std::string out;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  std::size_t epos = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < epos; ++k) {
    if (sci[k] != '.') digits += sci[k];
  }
  int exp = 0;
  // from_chars accepts a minus sign but no plus, so a plus is skipped.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+'), sci.data() + sci.size(), exp);
  int n = static_cast<int>(digits.size());
  // With repr_float's layout 1.5e-7 becomes 1.5e-07, with polars_float's 1.5e-7.
  if (exp < layout.sci_below || exp >= layout.sci_from) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%0*d", exp < 0 ? '-' : '+', layout.exp_width,
                  exp < 0 ? -exp : exp);
    out += ebuf;
  } else if (exp < 0) {
    out += "0.";
    // 0.00012 has digits 12 and exp -4, so three zeros go between the point and the digits.
    out.append(-exp - 1, '0');
    out += digits;
  } else if (exp + 1 >= n) {
    out += digits;
    // A whole number: 1500 has digits 15 and exp 3, so two zeros are added, then .0 marks it as a
    // float.
    out.append(exp + 1 - n, '0');
    out += ".0";
  } else {
    out.append(digits, 0, exp + 1);
    out += '.';
    out.append(digits, exp + 1);
  }
  return out;
}

}  // namespace

std::string repr_float(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return finite_float(v, {-4, 16, 2});
}

std::string polars_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return finite_float(v, {-5, 16, 1});
}

std::string repr_int(long long v) { return std::to_string(v); }

std::string repr_bool(bool v) { return v ? "True" : "False"; }

// cp must not be a surrogate, which has no valid UTF-8 form; json_codepoints escapes those before
// it gets here.
static void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string utf8_codepoints(std::string_view s) {
  std::u32string cps;
  cps.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode_utf8(s, i);
    // A valid sequence never decodes to a surrogate, so the values U+DC80 to U+DCFF can only stand
    // for bad bytes.
    cps += d.valid ? d.cp : 0xDC00 + d.cp;
    i += d.len;
  }
  return cps;
}

std::string json_str(std::string_view s, bool ensure_ascii) {
  return json_codepoints(utf8_codepoints(s), ensure_ascii);
}

std::string json_codepoints(std::u32string_view s, bool ensure_ascii) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (char32_t cp : s) {
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        // Control characters and surrogates are escaped even when ensure_ascii is false. When it
        // is true, the limit 0x7F takes in DEL as well.
        if (cp < 0x20 || (cp >= 0xD800 && cp <= 0xDFFF) || (ensure_ascii && cp >= 0x7F)) {
          if (cp >= 0x10000) {
            char32_t v = cp - 0x10000;
            append_hex(out, "\\u", 0xD800 + (v >> 10), 4);
            append_hex(out, "\\u", 0xDC00 + (v & 0x3FF), 4);
          } else {
            append_hex(out, "\\u", cp, 4);
          }
        } else {
          append_utf8(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string json_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return repr_float(v);
}

}  // namespace velmora::core
