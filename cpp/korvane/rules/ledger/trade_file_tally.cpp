/*
 * Keeps counts and a time-ordered set of a book's trades, from which simple and each_in_time
 * answer without looking at the records again. link adds a trade at a place and unlink takes it
 * out, so unlink must be given the same place and field values that link had, or the wrong entries
 * are dropped.
 */
#include "korvane/rules/ledger/trade_file_tally.h"

#include <functional>
#include <optional>
#include <string_view>

#include "korvane/rules/ledger/trade_keys.h"

namespace velmora::korvane::trader::ledger {

std::int64_t TradeFileTally::moment(const TradeRecord& t) {
  std::optional<TradeStamp> st = read_trade_stamp(t);
  if (!st) return kUnread;
  const TradeStamp& s = *st;
  // A four-digit year, then two digits for each of the others.
  return ((((s[0] * 100LL + s[1]) * 100 + s[2]) * 100 + s[3]) * 100 + s[4]) * 100 + s[5];
}

std::uint64_t TradeFileTally::fill(const TradeRecord& t) {
  const std::hash<std::string_view> h;
  std::uint64_t k = h(t.InstrumentID);
  k = k * 1000003u ^ static_cast<unsigned char>(t.Direction);
  return k * 1000003u ^ h(t.TradeID);
}

void TradeFileTally::link(std::size_t place, const TradeRecord& t) {
  if (++fills_[fill(t)] > 1) ++repeated_;
  const std::int64_t m = moment(t);
  if (m == kUnread)
    ++unreadable_;
  else
    in_time_.emplace(m, place);
}

void TradeFileTally::unlink(std::size_t place, const TradeRecord& t) {
  auto f = fills_.find(fill(t));
  if (f != fills_.end()) {
    // Each trade of a fill beyond its first counts once: three of one fill make repeated_ 2, and
    // removing one makes it 1.
    if (f->second > 1) --repeated_;
    if (--f->second == 0) fills_.erase(f);
  }
  const std::int64_t m = moment(t);
  if (m == kUnread)
    --unreadable_;
  else
    in_time_.erase({m, place});
}

void TradeFileTally::clear() {
  fills_.clear();
  in_time_.clear();
  repeated_ = unreadable_ = 0;
}

}  // namespace velmora::korvane::trader::ledger
