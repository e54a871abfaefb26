// Python's repr() and json.dumps() text of values built from scalars,
// containers and records, for log lines and prints. No GIL needed.
//
//   repr_value(std::vector<std::string>{"a", "b"})   ['a', 'b']
//   repr_value(std::map<std::string, int>{{"x", 1}})  {'x': 1}
//   repr_value(std::set<int>{})                       set()
//   repr_value(std::optional<double>{})               None
//   repr_value(record)                                {'InstrumentID': 'ag2512', 'Volume': 3}
//   json_value(record)                                {"InstrumentID": "ag2512", "Volume": 3}
//   repr_value(NamedValues{{"a", 1LL}, {"b", {}}})    {'a': 1, 'b': None}
//   repr_value(DateTime(2026, 1, 5, 9))               datetime.datetime(2026, 1, 5, 9, 0)
//   json_value(DateTime(2026, 1, 5, 9))               "2026-01-05 09:00:00"
//
// JSON has no date-time: one is written as its str() text, as
// json.dumps(..., default=str) writes it, so that a log line or a file shows
// the same text as a print of the value.
//
// Containers are written in their own iteration order: a map keeps the
// insertion order only if the container does. A Python set of text has no
// reproducible order, so a set is written in the container's order.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/date_time.h"
#include "core/named_values.h"
#include "core/record.h"
#include "core/text.h"
#include "core/value.h"

namespace velmora::core {

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept MapLike = requires(const T& t) {
  typename T::key_type;
  typename T::mapped_type;
  t.begin();
  t.end();
};

template <class T>
concept SetLike = !MapLike<T> && requires(const T& t) {
  typename T::key_type;
  t.begin();
  t.end();
};

template <class T>
concept ListLike = !MapLike<T> && !SetLike<T> && !TextLike<T> && requires(const T& t) {
  typename T::value_type;
  t.begin();
  t.end();
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// ---- repr ----
inline std::string repr_value(std::string_view v) { return repr_str(v); }
inline std::string repr_value(const std::string& v) { return repr_str(v); }
inline std::string repr_value(const char* v) { return repr_str(v); }
inline std::string repr_value(char v) { return repr_str(char_text(v)); }
inline std::string repr_value(bool v) { return repr_bool(v); }
inline std::string repr_value(double v) {
  return is_missing_number(v) ? repr_none() : repr_float(v);
}
inline std::string repr_value(std::nullopt_t) { return repr_none(); }
inline std::string repr_value(const DateTime& v) { return repr_datetime(v); }
template <Integer T>
std::string repr_value(T v) {
  return repr_int(static_cast<long long>(v));
}
inline std::string repr_value(const Value& v);
inline std::string repr_value(const AnyRecord& r);  // core/any_record.h
template <class T>
std::string repr_value(const std::optional<T>& v);
template <ListLike T>
std::string repr_value(const T& v);
template <SetLike T>
std::string repr_value(const T& v);
template <MapLike T>
std::string repr_value(const T& v);
template <Record R>
std::string repr_value(const R& r);

inline std::string repr_value(const Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
          return repr_none();
        } else {
          return repr_value(x);
        }
      },
      v);
}

namespace detail {
// open + the items handed to emit, separated by ", " + close.
template <class F>
std::string joined(char open, char close, F&& each) {
  std::string s(1, open);
  each([&](const std::string& item) {
    if (s.size() > 1) s += ", ";
    s += item;
  });
  return s + close;
}
}  // namespace detail

template <class T>
std::string repr_value(const std::optional<T>& v) {
  return v ? repr_value(*v) : repr_none();
}

template <ListLike T>
std::string repr_value(const T& v) {
  return detail::joined('[', ']', [&](auto emit) {
    for (const auto& x : v) emit(repr_value(x));
  });
}

template <SetLike T>
std::string repr_value(const T& v) {
  if (v.begin() == v.end()) return "set()";
  return detail::joined('{', '}', [&](auto emit) {
    for (const auto& x : v) emit(repr_value(x));
  });
}

template <MapLike T>
std::string repr_value(const T& v) {
  return detail::joined('{', '}', [&](auto emit) {
    for (const auto& [k, x] : v) emit(repr_value(k) + ": " + repr_value(x));
  });
}

// repr() of the record's dict form, keys in table order.
template <Record R>
std::string repr_value(const R& r) {
  return detail::joined('{', '}', [&](auto emit) {
    for_each_field(r, [&](const char* name, const auto& v) {
      emit(repr_str(name) + ": " + repr_value(v));
    });
  });
}

template <Record R>
std::string repr(const R& r) {
  return repr_value(r);
}

// ---- json (default separators ", " and ": ") ----
inline std::string json_value(std::string_view v, bool ascii = true) { return json_str(v, ascii); }
inline std::string json_value(const std::string& v, bool ascii = true) {
  return json_str(v, ascii);
}
inline std::string json_value(const char* v, bool ascii = true) { return json_str(v, ascii); }
inline std::string json_value(char v, bool ascii = true) { return json_str(char_text(v), ascii); }
inline std::string json_value(bool v, bool = true) { return v ? "true" : "false"; }
inline std::string json_value(double v, bool = true) {
  return is_missing_number(v) ? "null" : json_float(v);
}
inline std::string json_value(std::nullopt_t, bool = true) { return "null"; }
inline std::string json_value(const DateTime& v, bool = true) { return json_str(datetime_str(v)); }
template <Integer T>
std::string json_value(T v, bool = true) {
  return repr_int(static_cast<long long>(v));
}
inline std::string json_value(const Value& v, bool ascii = true);
inline std::string json_value(const AnyRecord& r, bool ascii);  // core/any_record.h
template <class T>
std::string json_value(const std::optional<T>& v, bool ascii = true);
template <ListLike T>
std::string json_value(const T& v, bool ascii = true);
template <MapLike T>
std::string json_value(const T& v, bool ascii = true);
template <Record R>
std::string json_value(const R& r, bool ascii = true);

inline std::string json_value(const Value& v, bool ascii) {
  return std::visit(
      [ascii](const auto& x) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
          return "null";
        } else {
          return json_value(x, ascii);
        }
      },
      v);
}

// json.dumps turns an object key into text: a number key is written quoted.
template <class K>
std::string json_key(const K& k, bool ascii) {
  if constexpr (Integer<K>) {
    return "\"" + repr_int(static_cast<long long>(k)) + "\"";
  } else {
    static_assert(TextLike<K> || std::same_as<K, char>, "JSON object keys are text or integers");
    return json_value(k, ascii);
  }
}

template <class T>
std::string json_value(const std::optional<T>& v, bool ascii) {
  return v ? json_value(*v, ascii) : "null";
}

template <ListLike T>
std::string json_value(const T& v, bool ascii) {
  return detail::joined('[', ']', [&](auto emit) {
    for (const auto& x : v) emit(json_value(x, ascii));
  });
}

template <MapLike T>
std::string json_value(const T& v, bool ascii) {
  return detail::joined('{', '}', [&](auto emit) {
    for (const auto& [k, x] : v) emit(json_key(k, ascii) + ": " + json_value(x, ascii));
  });
}

template <Record R>
std::string json_value(const R& r, bool ascii) {
  return detail::joined('{', '}', [&](auto emit) {
    for_each_field(r, [&](const char* name, const auto& v) {
      emit(json_str(name, ascii) + ": " + json_value(v, ascii));
    });
  });
}

// json.dumps() of the record's dict form; ensure_ascii as in json.dumps.
template <Record R>
std::string to_json(const R& r, bool ensure_ascii = true) {
  return json_value(r, ensure_ascii);
}

}  // namespace velmora::core
