/*
 * Turns UTF-8 text into a tree of JsonNode and writes such a tree back as indented text. Parsing
 * is recursive descent over one byte cursor: value() looks at the next byte and hands over to the
 * string, object, array or number reader, which leaves the cursor just past what it read. The
 * first error ends the parse with std::invalid_argument, so no partial tree comes back. Strings
 * and keys are held as code points, and dump() walks the tree recursively, appending to one output
 * string.
 */
#include "core/json_doc.h"

#include <cerrno>
#include <charconv>
#include <limits>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/text.h"

namespace velmora::core {

namespace {

std::u32string utf8_to_codepoints(std::string_view s);

// Holds only a view, so the text must outlive the parser; the nodes copy what they keep. An
// instance serves one document() call, since the cursor is not set back.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  JsonNode document() {
    skip_ws();
    JsonNode node = value();
    skip_ws();
    // After the one value only blanks may follow: "1 2" fails here with the cursor on the 2.
    if (i_ != s_.size()) fail("Extra data");
    return node;
  }

 private:
  std::string_view s_;
  // Offset in bytes of the next unread byte; fail_at() turns it into a position in characters.
  std::size_t i_ = 0;

  [[noreturn]] void fail(const std::string& what) const { fail_at(what, i_); }

  // json's message: "<what>: line L column C (char N)", counted in characters.
  [[noreturn]] void fail_at(const std::string& what, std::size_t at) const {
    // Lines and columns start at 1, characters at 0. In {"é" 1} the missing colon is noticed at
    // byte 6, but é takes two bytes, so the message says column 6 (char 5).
    std::size_t line = 1, column = 1, chars = 0;
    for (std::size_t k = 0; k < at && k < s_.size(); ++k) {
      const auto b = static_cast<unsigned char>(s_[k]);
      if ((b & 0xC0) == 0x80) continue;  // a continuation byte is no character of its own
      ++chars;
      if (b == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw std::invalid_argument(what + ": line " + std::to_string(line) + " column " +
                                std::to_string(column) + " (char " + std::to_string(chars) +
                                ")");
  }

  void skip_ws() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  bool takes(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  static JsonNode of_kind(JsonNode::Kind k) {
    JsonNode n;
    n.kind = k;
    return n;
  }

  static JsonNode of_float(double v) {
    JsonNode n = of_kind(JsonNode::Kind::Float);
    n.number = v;
    return n;
  }

  JsonNode value() {
    if (i_ >= s_.size()) fail("Expecting value");
    switch (s_[i_]) {
      case '"':
        return string_node();
      case '{':
        return object();
      case '[':
        return array();
      default:
        break;
    }
    // What follows the word is not looked at: "nullx" gives Null here and the caller then fails on
    // the x.
    if (takes("null")) return of_kind(JsonNode::Kind::Null);
    if (takes("true")) return of_kind(JsonNode::Kind::True);
    if (takes("false")) return of_kind(JsonNode::Kind::False);
    if (takes("NaN")) return of_float(std::numeric_limits<double>::quiet_NaN());
    if (takes("Infinity")) return of_float(std::numeric_limits<double>::infinity());
    // Tried before number(), which would step over the minus sign and fail on the I.
    if (takes("-Infinity")) return of_float(-std::numeric_limits<double>::infinity());
    return number();
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // -?(0|[1-9]\d*)(\.\d+)?([eE][-+]?\d+)?: an int without fraction and exponent.
  JsonNode number() {
    const std::size_t start = i_;
    std::size_t k = i_;
    if (k < s_.size() && s_[k] == '-') ++k;
    if (k >= s_.size() || !digit(s_[k])) fail("Expecting value");
    // A leading zero stands alone: "012" reads as Int 0 and the cursor stops at the 1, where the
    // caller fails.
    if (s_[k] == '0') {
      ++k;
    } else {
      while (k < s_.size() && digit(s_[k])) ++k;
    }
    bool is_float = false;
    // The point counts only with a digit after it: "1." is Int 1 with the point left over, just as
    // "1e+" leaves its "e+" below.
    if (k + 1 < s_.size() && s_[k] == '.' && digit(s_[k + 1])) {
      is_float = true;
      k += 2;
      while (k < s_.size() && digit(s_[k])) ++k;
    }
    if (k < s_.size() && (s_[k] == 'e' || s_[k] == 'E')) {
      std::size_t e = k + 1;
      if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
      if (e < s_.size() && digit(s_[e])) {
        is_float = true;
        k = e;
        while (k < s_.size() && digit(s_[k])) ++k;
      }
    }
    i_ = k;
    // A copy, because strtod below needs a terminating NUL, which a view into the middle of the
    // text lacks.
    const std::string text(s_.substr(start, k - start));
    if (!is_float) {
      JsonNode n = of_kind(JsonNode::Kind::Int);
      // Python's int has no negative zero; "-0.0" takes the float path and keeps its sign.
      n.digits = text == "-0" ? "0" : text;
      return n;
    }
    double v = 0.0;
    // from_chars reads the point the same in every locale. For "1e999" it reports an error and
    // leaves v at 0.0, hence the second reading.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Out of range: what float() gives, an infinity or a (signed) zero.
    if (ec != std::errc()) v = std::strtod(text.c_str(), nullptr);
    (void)end;
    return of_float(v);
  }

  // at is the first of the four hex digits, and errors point one byte before it, at the u. The
  // cursor is not moved, so string_text() can look at a second escape before it decides to take
  // it.
  unsigned hex4(std::size_t at) const {
    if (at + 4 > s_.size()) fail_at("Invalid \\uXXXX escape", at - 1);
    unsigned v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char c = s_[k];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail_at("Invalid \\uXXXX escape", at - 1);
      }
    }
    return v;
  }

  std::u32string string_text() {
    const std::size_t begin = i_++;  // the opening quote
    std::u32string out;
    std::size_t run = i_;  // start of the plain text not yet copied
    auto flush = [&](std::size_t to) { out += utf8_to_codepoints(s_.substr(run, to - run)); };
    for (;;) {
      if (i_ >= s_.size()) fail_at("Unterminated string starting at", begin);
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        flush(i_);
        ++i_;
        return out;
      }
      if (c < 0x20) fail("Invalid control character at");
      if (c != '\\') {
        ++i_;
        continue;
      }
      flush(i_);
      if (i_ + 1 >= s_.size()) fail_at("Unterminated string starting at", begin);
      const char e = s_[i_ + 1];
      i_ += 2;
      switch (e) {
        case '"':
          out += U'"';
          break;
        case '\\':
          out += U'\\';
          break;
        case '/':
          out += U'/';
          break;
        case 'b':
          out += U'\b';
          break;
        case 'f':
          out += U'\f';
          break;
        case 'n':
          out += U'\n';
          break;
        case 'r':
          out += U'\r';
          break;
        case 't':
          out += U'\t';
          break;
        case 'u': {
          char32_t cp = hex4(i_);
          i_ += 4;
          // A high surrogate joins a following low one; a lone one stays as it is.
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
            // When this is no low surrogate the cursor stays before it, and the loop reads it
            // again as an escape of its own.
            const char32_t low = hex4(i_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              i_ += 6;
            }
          }
          out += cp;
          break;
        }
        default:
          fail_at("Invalid \\escape", i_ - 2);
      }
      // The next plain run starts after the escape; without this the next flush would copy the
      // escape's source text as well.
      run = i_;
    }
  }

  JsonNode string_node() {
    JsonNode n = of_kind(JsonNode::Kind::String);
    n.text = string_text();
    return n;
  }

  JsonNode object() {
    JsonNode n = of_kind(JsonNode::Kind::Object);
    ++i_;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return n;
    }
    for (;;) {
      // Also reached after a comma, so {"a":1,} fails here on the closing brace.
      if (i_ >= s_.size() || s_[i_] != '"')
        fail("Expecting property name enclosed in double quotes");
      std::u32string key = string_text();
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != ':') fail("Expecting ':' delimiter");
      ++i_;
      skip_ws();
      JsonNode v = value();
      bool replaced = false;
      // A repeated key overwrites the value at its first place: {"a":1,"b":2,"a":3} becomes a: 3,
      // b: 2.
      for (auto& [k, old] : n.members) {
        if (k == key) {
          old = std::move(v);
          replaced = true;
          break;
        }
      }
      if (!replaced) n.members.emplace_back(std::move(key), std::move(v));
      skip_ws();
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return n;
      }
      if (i_ >= s_.size() || s_[i_] != ',') fail("Expecting ',' delimiter");
      ++i_;
      skip_ws();
    }
  }

  JsonNode array() {
    JsonNode n = of_kind(JsonNode::Kind::Array);
    ++i_;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return n;
    }
    for (;;) {
      // A value must follow each comma: in [1,] value() falls through to number(), which fails on
      // the bracket with "Expecting value".
      n.items.push_back(value());
      skip_ws();
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        return n;
      }
      if (i_ >= s_.size() || s_[i_] != ',') fail("Expecting ',' delimiter");
      ++i_;
      skip_ws();
    }
  }
};

// Strict UTF-8: the text was read from a file that Python would have decoded first. Valid
// UTF-8 holds no surrogate, so one here stands for a byte that is not UTF-8.
std::u32string utf8_to_codepoints(std::string_view s) {
  std::u32string out = utf8_codepoints(s);
  for (char32_t cp : out)
    if (cp >= 0xD800 && cp <= 0xDFFF) throw std::invalid_argument("text is not valid UTF-8");
  return out;
}

// level is the depth of n: its children go on lines of indent * (level + 1) blanks, its closing
// bracket on one of indent * level, so indent must not be negative. n itself starts where the
// output stands, the caller having written the line break or the key. With indent 2, the 1 of
// [[1]] comes after four blanks.
void dump(const JsonNode& n, int indent, int level, std::string& out) {
  using K = JsonNode::Kind;
  auto newline = [&](int at) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent * at), ' ');
  };
  switch (n.kind) {
    case K::Null:
      out += "null";
      return;
    case K::True:
      out += "true";
      return;
    case K::False:
      out += "false";
      return;
    case K::Int:
      // Written unchecked, so a node built by hand must hold a valid decimal text.
      out += n.digits;
      return;
    case K::Float:
      out += json_float(n.number);
      return;
    case K::String:
      out += json_codepoints(n.text);
      return;
    case K::Array:
      if (n.items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t k = 0; k < n.items.size(); ++k) {
        if (k) out += ',';
        newline(level + 1);
        dump(n.items[k], indent, level + 1, out);
      }
      newline(level);
      out += ']';
      return;
    case K::Object:
      if (n.members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (std::size_t k = 0; k < n.members.size(); ++k) {
        if (k) out += ',';
        newline(level + 1);
        out += json_codepoints(n.members[k].first);
        out += ": ";
        dump(n.members[k].second, indent, level + 1, out);
      }
      newline(level);
      out += '}';
      return;
  }
}

}  // namespace

// The key is converted before members is touched, so a key that is not UTF-8 throws and leaves the
// node as it was. kind is neither checked nor changed: on a node that is no Object the member is
// stored, but dump_json() does not write it.
void JsonNode::set(std::string_view utf8_key, JsonNode value) {
  std::u32string key = utf8_to_codepoints(utf8_key);
  for (auto& [k, v] : members) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
}

JsonNode parse_json(std::string_view utf8) { return Parser(utf8).document(); }

std::string dump_json(const JsonNode& node, int indent) {
  std::string out;
  dump(node, indent, 0, out);
  return out;
}

}  // namespace velmora::core
