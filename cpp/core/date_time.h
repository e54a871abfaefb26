// A civil date and time of day to the microsecond, with no time zone: what a
// naive datetime.datetime holds, such as the time of a replayed quote. No GIL
// needed.
//
// It is kept as microseconds since 0001-01-01 00:00:00 (datetime.min), so
// that order, equality and differences are integer arithmetic; the calendar
// parts are worked out when a text form is wanted. A default value is
// 0001-01-01 00:00:00. A missing date-time is an empty std::optional<DateTime>.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace velmora::core {

class DateTime {
 public:
  // The calendar and clock parts, in the ranges datetime.datetime allows.
  struct Parts {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
  };

  static constexpr long long micros_per_day = 86'400'000'000LL;

  constexpr DateTime() = default;
  // Throws std::invalid_argument with datetime()'s message for a part out of
  // range ("day is out of range for month", "hour must be in 0..23", ...).
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           int microsecond = 0);
  explicit DateTime(const Parts& p);

  // "YYYY-MM-DD HH:MM:SS[.f...]" (str() of a datetime; 1 to 6 fraction digits),
  // or the same with "T" between date and time (a Datetime column of a CSV
  // file). Throws std::invalid_argument for any other text.
  static DateTime parse(std::string_view text);

  Parts parts() const;
  // Microseconds since 0001-01-01 00:00:00.
  constexpr long long micros() const { return micros_; }

  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
  friend constexpr std::strong_ordering operator<=>(const DateTime&, const DateTime&) = default;

 private:
  long long micros_ = 0;
};

// (a - b).days of Python: the whole days of the difference, rounded down, so
// a difference of minus one hour is -1 day.
long long diff_days(const DateTime& a, const DateTime& b);

// str(datetime): "2026-01-05 09:00:00", with ".ffffff" when the microseconds are not zero.
std::string datetime_str(const DateTime& v);
// repr(datetime): "datetime.datetime(2026, 1, 5, 9, 0)"; the seconds shown
// when they or the microseconds are not zero, the microseconds when not zero.
std::string repr_datetime(const DateTime& v);
// A Datetime("us") value as polars writes it into CSV: "2026-01-05T09:00:00.000000".
std::string polars_datetime(const DateTime& v);

}  // namespace velmora::core
