/*
 * Keeps running opened and closed lots for each side of an instrument as trades are appended, and
 * stores for each close the balance just before it. unlink only remembers the departing trade, so
 * that the link after it can tell whether anything counted has changed. Once a side is uncounted,
 * only clear brings it back.
 */
#include "korvane/rules/ledger/close_split_tally.h"

#include <stdexcept>

#include "ctp/constants.h"

namespace velmora::korvane::trader::ledger {

CloseSplitTally::Counted CloseSplitTally::Counted::of(std::size_t place, const TradeRecord& t) {
  return {place,       t.InstrumentID, t.ExchangeID, t.TradeDate, t.TradeTime,
          t.TradeID,   t.Direction,    t.OffsetFlag, t.Volume};
}

// The side's flag is read at the time of asking, so a side uncounted later also withdraws the
// answers of its earlier closes.
std::optional<long long> CloseSplitTally::today_before(std::size_t place) const {
  auto it = closes_.find(place);
  if (it == closes_.end() || !it->second.side->counted) return std::nullopt;
  return it->second.today;
}

// Indexing creates the sides of an instrument not seen yet, so its later trades find them
// uncounted too.
void CloseSplitTally::uncount(const std::string& InstrumentID) {
  for (Side& s : sides_[InstrumentID]) s.counted = false;
}

void CloseSplitTally::link(std::size_t place, const TradeRecord& t) {
  if (leaving_) {
    // The same trade back in its place: what it counted stands.
    const bool same = *leaving_ == Counted::of(place, t);
    if (!same) {
      uncount(leaving_->InstrumentID);
      uncount(t.InstrumentID);
    }
    leaving_.reset();
    return;
  }
  if (place < next_place_) {
    uncount(t.InstrumentID);
    return;
  }
  next_place_ = place + 1;
  const bool open = t.OffsetFlag == ctp::THOST_FTDC_OF_Open;
  const bool buy = t.Direction == ctp::THOST_FTDC_D_Buy;
  if (!buy && t.Direction != ctp::THOST_FTDC_D_Sell) {
    uncount(t.InstrumentID);
    return;
  }
  // An open joins the side of its direction; a close the side of the other one.
  Side& side = sides_[t.InstrumentID][open == buy ? 0 : 1];
  if (!side.counted) return;
  std::pair<TradeStamp, TradeNumber> key;
  try {
    key = {trade_stamp(t), TradeNumber::of_id(t.TradeID)};
  } catch (const std::invalid_argument&) {
    side.counted = false;
    return;
  }
  if (side.any && (key < side.last || t.ExchangeID != side.exchange)) {
    side.counted = false;
    return;
  }
  side.any = true;
  side.exchange = t.ExchangeID;
  side.last = std::move(key);
  if (open) {
    side.opened += t.Volume;
    return;
  }
  // With 5 opened and 2 closed, a close of 4 stores 3; the next close then stores 5 - 6 = -1.
  closes_[place] = {&side, side.opened - side.closed};
  side.closed += t.Volume;
}

void CloseSplitTally::unlink(std::size_t place, const TradeRecord& t) {
  leaving_ = Counted::of(place, t);
}

void CloseSplitTally::clear() {
  sides_.clear();
  closes_.clear();
  leaving_.reset();
  next_place_ = 0;
}

}  // namespace velmora::korvane::trader::ledger
