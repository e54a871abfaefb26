// A JSON document read and written as Python's json module does: json.loads
// of any text it accepts (NaN and Infinity included, the last of repeated keys
// winning at the first one's place, integers of any length), and json.dumps
// with ensure_ascii and an indent. Files that a user may have edited are read
// back and rewritten with their other members as Python would leave them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::core {

struct JsonNode {
  enum class Kind { Null, True, False, Int, Float, String, Array, Object };
  Kind kind = Kind::Null;
  std::string digits;   // Int: the decimal text, as int() would write it back
  double number = 0.0;  // Float
  std::u32string text;  // String: code points, lone surrogates kept
  std::vector<JsonNode> items;
  std::vector<std::pair<std::u32string, JsonNode>> members;  // Object, in first-seen order

  bool is_object() const { return kind == Kind::Object; }
  // Sets a member: in place where the key exists, else at the end (as a dict does).
  void set(std::string_view utf8_key, JsonNode value);
};

// Throws std::invalid_argument with json's message and position for text it refuses.
JsonNode parse_json(std::string_view utf8);

// json.dumps(node, indent=indent) with ensure_ascii; no line end at the end.
std::string dump_json(const JsonNode& node, int indent);

}  // namespace velmora::core
