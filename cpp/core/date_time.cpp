/*
 * Converts between calendar parts, text and a single count of microseconds since 0001-01-01. Range
 * checks sit in the constructor that takes the parts; parse only checks the shape of the text and
 * then goes through that constructor. parts() is the inverse, and the text functions format what
 * it returns, so a value survives the trip both ways unchanged.
 */
#include "core/date_time.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace velmora::core {

namespace {

namespace chr = std::chrono;

// Days from 0001-01-01 to 1970-01-01, the epoch of std::chrono's civil calendar.
constexpr long long days_to_epoch = 719162;
constexpr long long micros_per_second = 1'000'000;

void check_range(int v, int lo, int hi, const char* message) {
  if (v < lo || v > hi) throw std::invalid_argument(message);
}

// The whole number written by the digits text[at, at + n); -1 when one is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t n) {
  // Callers pass at most 6 digits, so v cannot overflow, and have already checked that the text is
  // long enough.
  int v = 0;
  for (std::size_t k = at; k < at + n; ++k) {
    const char c = text[k];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   int microsecond) {
  // Checked before the date is built, because chr::year holds a narrower range than int and could
  // turn a large year into a valid one.
  if (year < 1 || year > 9999)
    throw std::invalid_argument("year " + std::to_string(year) + " is out of range");
  check_range(month, 1, 12, "month must be in 1..12");
  const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                 chr::day{static_cast<unsigned>(day < 1 ? 0 : day)}};
  // chr::day need not keep a value above 255, so large days are refused by the int itself. Days
  // below 1 were mapped to 0, which ok() rejects along with dates such as 30 February.
  if (day > 31 || !date.ok()) throw std::invalid_argument("day is out of range for month");
  check_range(hour, 0, 23, "hour must be in 0..23");
  check_range(minute, 0, 59, "minute must be in 0..59");
  check_range(second, 0, 59, "second must be in 0..59");
  check_range(microsecond, 0, 999999, "microsecond must be in 0..999999");
  // The calendar counts from 1970, so 0001-01-01 is -719162 there and becomes 0 here.
  const long long days = chr::sys_days(date).time_since_epoch().count() + days_to_epoch;
  const long long seconds = (hour * 60LL + minute) * 60LL + second;
  micros_ = days * micros_per_day + seconds * micros_per_second + microsecond;
}

DateTime::DateTime(const Parts& p)
    : DateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond) {}

DateTime DateTime::parse(std::string_view text) {
  // Declared to return a DateTime, though it always throws, so that it can stand in a return
  // statement.
  auto refuse = [&]() -> DateTime {
    throw std::invalid_argument("not a date-time YYYY-MM-DD HH:MM:SS[.ffffff]: '" +
                                std::string(text) + "'");
  };
  // YYYY-MM-DD HH:MM:SS is 19 characters; a fraction adds "." and 1 to 6 digits.
  if (text.size() < 19 || text.size() == 20 || text.size() > 26) return refuse();
  if (text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
      text[16] != ':' || (text.size() > 19 && text[19] != '.'))
    return refuse();
  Parts p;
  p.year = digits(text, 0, 4);
  p.month = digits(text, 5, 2);
  p.day = digits(text, 8, 2);
  p.hour = digits(text, 11, 2);
  p.minute = digits(text, 14, 2);
  p.second = digits(text, 17, 2);
  if (text.size() > 19) {
    const std::size_t n = text.size() - 20;
    p.microsecond = digits(text, 20, n);
    // Scales the fraction to microseconds: ".5" has n = 1, reads as 5 and is multiplied by ten
    // five times to give 500000.
    for (std::size_t k = n; k < 6 && p.microsecond >= 0; ++k) p.microsecond *= 10;
  }
  // Catches the -1 of a non-digit. Month 13 passes here and gets the constructor's range message
  // instead.
  for (int v : {p.year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond})
    if (v < 0) return refuse();
  return DateTime(p);
}

DateTime::Parts DateTime::parts() const {
  // micros_ is never negative, since year 1 is the lowest accepted, so plain division and
  // remainder split it correctly.
  const long long days = micros_ / micros_per_day;
  long long rest = micros_ % micros_per_day;
  const chr::year_month_day date{chr::sys_days{chr::days{days - days_to_epoch}}};
  Parts p;
  p.year = static_cast<int>(date.year());
  p.month = static_cast<int>(static_cast<unsigned>(date.month()));
  p.day = static_cast<int>(static_cast<unsigned>(date.day()));
  p.microsecond = static_cast<int>(rest % micros_per_second);
  rest /= micros_per_second;
  p.second = static_cast<int>(rest % 60);
  p.minute = static_cast<int>(rest / 60 % 60);
  p.hour = static_cast<int>(rest / 3600);
  return p;
}

long long diff_days(const DateTime& a, const DateTime& b) {
  const long long d = a.micros() - b.micros();
  const long long q = d / DateTime::micros_per_day;
  // Division truncates toward zero, so a negative remainder needs one day less: minus one hour
  // gives q = 0 and returns -1, while exactly minus one day has no remainder and stays -1.
  return d % DateTime::micros_per_day < 0 ? q - 1 : q;
}

namespace {

// "YYYY-MM-DD<sep>HH:MM:SS", and the fraction when wanted.
std::string iso_text(const DateTime& v, char sep, bool always_fraction) {
  const DateTime::Parts p = v.parts();
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", p.year, p.month, p.day,
                        sep, p.hour, p.minute, p.second);
  if (always_fraction || p.microsecond != 0)
    n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%06d", p.microsecond);
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string datetime_str(const DateTime& v) { return iso_text(v, ' ', false); }

std::string polars_datetime(const DateTime& v) { return iso_text(v, 'T', true); }

std::string repr_datetime(const DateTime& v) {
  const DateTime::Parts p = v.parts();
  std::string s = "datetime.datetime(" + std::to_string(p.year) + ", " + std::to_string(p.month) +
                  ", " + std::to_string(p.day) + ", " + std::to_string(p.hour) + ", " +
                  std::to_string(p.minute);
  // The arguments are positional, so a zero second must still be written when microseconds follow
  // it.
  if (p.second != 0 || p.microsecond != 0) s += ", " + std::to_string(p.second);
  if (p.microsecond != 0) s += ", " + std::to_string(p.microsecond);
  return s + ")";
}

}  // namespace velmora::core
