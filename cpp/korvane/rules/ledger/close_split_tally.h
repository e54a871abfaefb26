// Today's opened and closed lots of each position side, counted in the order a close consumes
// them (close_order.h) as trades come into the trade book, so that the split of a close into
// today's and earlier lots reads what came before it instead of replaying the instrument's day.
// Kept by the trade book as it changes (indexed_book.h), for the live session and the backtest
// alike.
//
// A side is counted only while its trades come in that order: a trade earlier than one already
// counted, a trade changed in place, a date, time or number that does not read, a direction that
// is neither buy nor sell, or trades of two exchanges leave the side uncounted until the book is
// emptied or rebuilt, and its closes take the replay (accounting/close_today_split.h).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>

#include "korvane/rules/ledger/records.h"
#include "korvane/rules/ledger/trade_keys.h"

namespace velmora::korvane::trader::ledger {

class CloseSplitTally {
 public:
  using is_tally = void;

  // For the close at `place` in the book: the lots its side opened, less those it closed, before
  // it in close order (zero or less when none are left today). None when the trade there is no
  // close of a counted side.
  std::optional<long long> today_before(std::size_t place) const;

  void link(std::size_t place, const TradeRecord& t);
  void unlink(std::size_t place, const TradeRecord& t);
  void clear();

 private:
  // A side: the opens of one direction and the closes of the other.
  struct Side {
    bool counted = true;
    bool any = false;  // a trade came: exchange and last are set
    std::string exchange;
    std::pair<TradeStamp, TradeNumber> last;  // the key in_close_order sorts trades by
    long long opened = 0;
    long long closed = 0;
  };
  struct Close {
    const Side* side = nullptr;
    long long today = 0;
  };
  // What the count took from a trade: a trade changed in place without changing these keeps
  // the count as it is.
  struct Counted {
    std::size_t place = 0;
    std::string InstrumentID, ExchangeID, TradeDate, TradeTime, TradeID;
    char Direction = '\0';
    char OffsetFlag = '\0';
    int Volume = 0;
    static Counted of(std::size_t place, const TradeRecord& t);
    bool operator==(const Counted&) const = default;
  };

  void uncount(const std::string& InstrumentID);

  std::unordered_map<std::string, std::array<Side, 2>> sides_;  // by instrument: buy, sell opens
  std::unordered_map<std::size_t, Close> closes_;                // by place
  std::optional<Counted> leaving_;  // the trade let go before a change in place
  std::size_t next_place_ = 0;      // new trades come at the end
};

}  // namespace velmora::korvane::trader::ledger
