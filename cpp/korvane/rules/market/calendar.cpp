/*
 * Works out days to expiry, whether a cache file is out of date, and the decimals of a price tick.
 * The moment comes in as an argument and is turned into local dates and hours through localtime_r
 * and mktime, so results depend on the process's time zone. Dates share one eight-digit text form,
 * made by digits, and LocalStamp keeps the last texts for callers that ask many times within a
 * second.
 */
#include "korvane/rules/market/calendar.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/text.h"

namespace velmora::korvane::trader::market {

namespace chr = std::chrono;

namespace {

std::tm local(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

chr::sys_days local_day(std::time_t now) {
  std::tm tm = local(now);
  return chr::sys_days(chr::year(tm.tm_year + 1900) / chr::month(tm.tm_mon + 1) /
                       chr::day(tm.tm_mday));
}

// Today's local date at the given hour, as seconds since the epoch.
double today_at(double now, int hour) {
  std::tm tm = local(static_cast<std::time_t>(now));
  tm.tm_hour = hour;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  // Leaves mktime to settle whether daylight saving holds at that hour, which may differ from now.
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm));
}

std::string digits(chr::year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

// Whole days, toward the past, from the moment now to a local date at 00:00:00.
int days_from(std::time_t now, chr::year_month_day d) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(d.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(d.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(d.day()));
  tm.tm_isdst = -1;
  const double seconds = std::difftime(std::mktime(&tm), now);
  // A cast alone would round toward zero and turn 14 hours past into 0 days.
  return static_cast<int>(std::floor(seconds / 86400.0));
}

}  // namespace

Expiry expiry_of(const std::string& ExpireDate, std::time_t now, bool from_moment) {
  Expiry e;
  // The fixed length keeps the three reads below inside the text.
  if (ExpireDate.size() != 8) return e;
  int y = 0, m = 0, d = 0;
  auto num = [&](std::size_t at, std::size_t n, int& out) {
    auto [p, ec] = std::from_chars(ExpireDate.data() + at, ExpireDate.data() + at + n, out);
    // The end must be reached too, or "2x" would pass as 2.
    return ec == std::errc() && p == ExpireDate.data() + at + n;
  };
  if (!num(0, 4, y) || !num(4, 2, m) || !num(6, 2, d)) return e;
  chr::year_month_day expire{chr::year(y), chr::month(static_cast<unsigned>(m)),
                             chr::day(static_cast<unsigned>(d))};
  // Turns away dates such as 20230230 before any day is counted from them.
  if (!expire.ok()) return e;
  chr::sys_days today = local_day(now);
  // The day before the first of the expiry month: 20240315 gives 20240229.
  chr::sys_days last_of_prev =
      chr::sys_days(expire.year() / expire.month() / chr::day(1)) - chr::days(1);
  if (from_moment) {
    e.expire_rest_days = days_from(now, expire);
    e.pre_expire_days = days_from(now, chr::year_month_day(last_of_prev));
  } else {
    // Dates are subtracted here, so the hour of now plays no part, and a past expiry gives a
    // negative count.
    e.expire_rest_days = static_cast<int>((chr::sys_days(expire) - today).count());
    e.pre_expire_days = static_cast<int>((last_of_prev - today).count());
  }
  e.last_day_pre_expire_month = digits(chr::year_month_day(last_of_prev));
  return e;
}

bool cache_is_stale(double mtime, double now, CacheHours hours) {
  if (now - mtime >= 86400.0) return true;
  double night = today_at(now, hours.night);
  // With the default hours, a file written at 17:00 is stale just after 18:00, while one written
  // at 18:30 lasts until just after 06:00 next morning.
  if (mtime < night && night < now) return true;
  double day = today_at(now, hours.day);
  return mtime < day && day < now;
}

int price_decimals(double tick) {
  // The decimal text of the tick: mantissa digits after the point, less the
  // exponent of the scientific form.
  std::string s = core::repr_float(tick);
  std::size_t e = s.find_first_of("eE");
  int exponent = e == std::string::npos ? 0 : std::atoi(s.c_str() + e + 1);
  std::string mantissa = s.substr(0, e);
  std::size_t dot = mantissa.find('.');
  int frac = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  // "2.5e-05" has one digit after the point and exponent -5, giving 6; a positive exponent can
  // bring this below zero, which counts as 0.
  int decs = frac - exponent;
  return decs > 0 ? decs : 0;
}

std::string today_digits(std::time_t now) { return digits(chr::year_month_day(local_day(now))); }

std::string clock_text(std::time_t now) {
  std::tm tm = local(now);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void LocalStamp::set(std::time_t now) {
  // Both texts are remade together, so day and clock belong to the same second.
  if (now == at_) return;
  at_ = now;
  day_ = today_digits(now);
  clock_ = clock_text(now);
}

}  // namespace velmora::korvane::trader::market
