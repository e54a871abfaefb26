// Dates and times of the instrument book: days to expiry, the freshness of
// the instrument cache file, the decimals of a price tick.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "core/export.h"

namespace velmora::korvane::trader::market {

struct Expiry {
  int expire_rest_days = 0;
  int pre_expire_days = 0;
  std::string last_day_pre_expire_month;
};

// Days from today (local calendar date of now) to ExpireDate ("%Y%m%d"), and
// to the last day of the month before it. Empty or unreadable: 0, 0, "".
// from_moment: the days count from the moment now itself, whole days toward the past (35
// days and 9 hours give 35, minus 14 hours give -1), as a backtest counts them.
VELMORA_API Expiry expiry_of(const std::string& ExpireDate, std::time_t now,
                             bool from_moment = false);

// The two hours of the day after which a cache file written before them is
// out of date: the trading side's settlements come after 18:00 and 06:00.
struct CacheHours {
  int night = 18;
  int day = 6;
};

// True when the cache file written at mtime (seconds since the epoch) is too
// old at now: a whole day old, or written before today's night or day hour
// when that moment has passed since. Both are read as local times.
VELMORA_API bool cache_is_stale(double mtime, double now, CacheHours hours = {});

// The decimals of a price tick, read from its shortest decimal text
// (1.0 and 0.2 give 1, 0.05 gives 2, 1e-05 gives 5).
VELMORA_API int price_decimals(double tick);

// Today's local date as "%Y%m%d", and the local time of day as "%H:%M:%S".
std::string today_digits(std::time_t now);
std::string clock_text(std::time_t now);

// The local date and time of day of one second, as quote records carry them.
// A thread that stamps many ticks keeps one and sets it to each tick's second:
// the texts are made again only when the second changes.
class LocalStamp {
 public:
  void set(std::time_t now);
  const std::string& day() const { return day_; }
  const std::string& clock() const { return clock_; }

 private:
  std::time_t at_ = -1;
  std::string day_, clock_;
};

}  // namespace velmora::korvane::trader::market
