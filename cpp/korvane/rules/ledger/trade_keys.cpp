/*
 * Reads trade dates, times and trade numbers strictly and puts the numbers in order. A number is a
 * sign and a string of digits, so its length has no limit; parse brings it to one form without
 * leading zeros, which ordering, equality and the neighbour test rely on. Dates and times go
 * through read_stamp, and its two callers differ in how failure shows: read_trade_stamp returns
 * none, trade_stamp throws.
 */
#include "korvane/rules/ledger/trade_keys.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace velmora::korvane::trader::ledger {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Magnitude plus one, digits only.
std::string plus_one(std::string digits) {
  // Carries from the right: "129" turns its 9 to 0 and raises the 2, giving "130". Only a number
  // of nines alone runs through the loop, "99" becoming "00" and then "100".
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return digits;
    }
    *it = '0';
  }
  return "1" + digits;
}

// Magnitude minus one, digits only, of a magnitude above zero.
std::string minus_one(std::string digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '0') {
      --*it;
      break;
    }
    *it = '9';
  }
  // The borrow can leave a zero in front: "100" becomes "099" and is cut to "99".
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

TradeNumber successor(const TradeNumber& n) {
  if (!n.negative) return {false, plus_one(n.digits)};
  // A negative number steps toward zero, and -1 becomes a plain 0, since equality compares the
  // sign too.
  std::string m = minus_one(n.digits);
  return {m != "0", m};
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Reads min_width to max_width digits at pos.
bool read_number(std::string_view s, std::size_t& pos, int min_width, int max_width, int& out) {
  int n = 0;
  int w = 0;
  while (w < max_width && pos < s.size() && is_digit(s[pos])) {
    n = n * 10 + (s[pos] - '0');
    ++pos;
    ++w;
  }
  out = n;
  // Digits past max_width stay unread, so the caller's check of the end position rejects them.
  return w >= min_width;
}

std::optional<TradeStamp> read_stamp(std::string_view date, std::string_view time) {
  TradeStamp st{};
  std::size_t p = 0;
  if (!read_number(date, p, 4, 4, st[0]) || !read_number(date, p, 2, 2, st[1]) ||
      !read_number(date, p, 2, 2, st[2]) || p != date.size())
    return std::nullopt;
  // The month is checked before days_in uses it as an index.
  if (st[1] < 1 || st[1] > 12 || st[2] < 1 || st[2] > days_in(st[0], st[1])) return std::nullopt;
  p = 0;
  for (int i = 3; i < 6; ++i) {
    if (i > 3 && (p >= time.size() || time[p++] != ':')) return std::nullopt;
    if (!read_number(time, p, 1, 2, st[i])) return std::nullopt;
  }
  // Seconds run to 61, as strptime's %S allows.
  if (p != time.size() || st[3] > 23 || st[4] > 59 || st[5] > 61) return std::nullopt;
  return st;
}

}  // namespace

std::optional<TradeNumber> TradeNumber::parse(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  TradeNumber n;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    n.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit at both ends also keeps the look at text[i + 1] below inside the text. "1_000" reads
  // as 1000, while "1__0" fails.
  if (text.empty() || !is_digit(text.front()) || !is_digit(text.back())) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_digit(text[i]))
      n.digits.push_back(text[i]);
    else if (text[i] != '_' || !is_digit(text[i + 1]))
      return std::nullopt;
  }
  std::size_t first = n.digits.find_first_not_of('0');
  n.digits = first == std::string::npos ? "0" : n.digits.substr(first);
  if (n.digits == "0") n.negative = false;
  return n;
}

TradeNumber TradeNumber::of_id(const std::string& id) {
  std::string text = id;
  std::erase(text, ' ');
  std::optional<TradeNumber> n = parse(text);
  if (!n) throw std::invalid_argument("invalid literal for int() with base 10: '" + text + "'");
  return std::move(*n);
}

std::strong_ordering TradeNumber::operator<=>(const TradeNumber& other) const {
  if (negative != other.negative)
    return negative ? std::strong_ordering::less : std::strong_ordering::greater;
  auto magnitude = [](const std::string& a, const std::string& b) {
    // Without leading zeros the longer number is the larger; at equal length, text order is number
    // order.
    if (a.size() != b.size()) return a.size() <=> b.size();
    int c = a.compare(b);
    return c < 0   ? std::strong_ordering::less
           : c > 0 ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
  };
  // Swapped for negatives: -12 against -5 compares "5" with "12" and comes out less.
  return negative ? magnitude(other.digits, digits) : magnitude(digits, other.digits);
}

bool TradeNumber::adjacent(const TradeNumber& other) const {
  // Tried from both sides, as either number may be the larger.
  return successor(*this) == other || successor(other) == *this;
}

std::optional<TradeStamp> read_trade_stamp(const TradeRecord& t) {
  return read_stamp(t.TradeDate, t.TradeTime.empty() ? std::string_view("00:00:00")
                                                     : std::string_view(t.TradeTime));
}

TradeStamp trade_stamp(const TradeRecord& t) {
  std::string time = t.TradeTime.empty() ? "00:00:00" : t.TradeTime;
  std::optional<TradeStamp> st = read_stamp(t.TradeDate, time);
  if (!st)
    throw std::invalid_argument("time data '" + t.TradeDate + " " + time +
                                "' does not match format '%Y%m%d %H:%M:%S'");
  return *st;
}

}  // namespace velmora::korvane::trader::ledger
