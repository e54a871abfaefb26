/*
 * Applies opening and closing fills to a position record in place. Both book_open and book_close
 * pick a Side, a set of references to the long or short fields, so one body of arithmetic serves
 * both directions. A close needs its draw decided beforehand by close_draw, which settles whether
 * today's or earlier contracts go first. The record's total margin moves together with the side's
 * margin in both functions.
 */
#include "korvane/rules/backtest/fill_booking.h"

#include <algorithm>
#include <stdexcept>

#include "ctp/constants.h"
#include "korvane/rules/fills/close_passes.h"
#include "korvane/rules/ledger/order_words.h"

namespace velmora::korvane::backtest {

namespace {

// The keys of one side of a position record.
struct Side {
  // References into the record: writing through a Side changes the position itself, and a Side
  // must not outlive it.
  int& pos;
  int& today;
  int& his;
  double& open_price;
  double& position_price;
  double& position_profit;
  double& float_profit;
  double& margin;
  double& margin_rate;
};

Side long_side(ledger::PositionRecord& p) {
  return {p.pos_long,          p.pos_long_today,      p.pos_long_his,
          p.open_price_long,   p.position_price_long, p.position_profit_long,
          p.float_profit_long, p.margin_long,         p.margin_rate_long};
}

Side short_side(ledger::PositionRecord& p) {
  return {p.pos_short,          p.pos_short_today,      p.pos_short_his,
          p.open_price_short,   p.position_price_short, p.position_profit_short,
          p.float_profit_short, p.margin_short,         p.margin_rate_short};
}

}  // namespace

void book_open(ledger::PositionRecord& p, bool buy, int Volume, double price, double margin,
               std::optional<double> margin_rate) {
  Side s = buy ? long_side(p) : short_side(p);
  if (s.pos == 0) {
    s.open_price = s.position_price = price;
    s.position_profit = s.float_profit = 0.0;
  } else {
    // Weighted by the volume held before this fill, so s.pos may grow only afterwards. Holding 2
    // at 100 and opening 3 at 110 gives (200 + 330) / 5 = 106.
    const double amount = price * Volume;
    const int volume = s.pos + Volume;
    s.open_price = (s.open_price * s.pos + amount) / volume;
    s.position_price = (s.position_price * s.pos + amount) / volume;
  }
  s.pos += Volume;
  s.today += Volume;
  // Without a rate the side keeps the one it had.
  if (margin_rate) s.margin_rate = *margin_rate;
  s.margin += margin;
  p.margin += margin;
}

CloseDraw close_draw(const std::string& ExchangeID, const std::string& Offset) {
  namespace fills = trader::fills;
  if (fills::close_rules(ExchangeID) != fills::CloseRules::ShfeLike)
    return CloseDraw::earlier_first;
  const char flag = ledger::offset_code(Offset).value_or(ctp::THOST_FTDC_OF_Close);
  return fills::day_admits(flag, false) ? CloseDraw::earlier_first : CloseDraw::today_first;
}

Closed book_close(ledger::PositionRecord& p, bool buy, int Volume, double price, int VolumeMultiple,
                  CloseDraw draw) {
  // A buy closes the short side.
  Side s = buy ? short_side(p) : long_side(p);
  const int held = s.pos;
  if (Volume <= 0 || Volume > held)
    throw std::invalid_argument("a close of " + std::to_string(Volume) +
                                " contracts on a side of " + std::to_string(held));
  // These shares divide by the volume before the close; closing 1 of 4 contracts with a margin of
  // 800 releases 200.
  s.position_profit -= s.position_profit * Volume / held;
  s.float_profit -= s.float_profit * Volume / held;
  const double released = s.margin * Volume / held;
  s.margin -= released;
  p.margin -= released;
  s.pos -= Volume;
  int& first = draw == CloseDraw::today_first ? s.today : s.his;
  int& second = draw == CloseDraw::today_first ? s.his : s.today;
  // A negative count is taken as empty, so it cannot add to the draw. With today 3, earlier 2 and
  // a close of 4 drawn earlier first, 2 come off the earlier lots and 2 off today's, leaving 1 and
  // 0.
  const int from_first = std::min(Volume, std::max(first, 0));
  first -= from_first;
  second -= Volume - from_first;

  // Must be read before a flat side's open price is cleared below. Selling 2 long contracts opened
  // at 100 for 103, with a multiple of 10, realises 2 x 3 x 10 = 60.
  const double difference = buy ? s.open_price - price : price - s.open_price;
  Closed c;
  c.profit = Volume * difference * VolumeMultiple;
  c.win = difference > 0 ? 1 : -1;
  if (s.pos == 0) {
    // Set outright, since the proportional subtraction can leave a rounding residue. The record's
    // total is cleared only if the opposite side is flat too, as it still includes that side's
    // margin.
    s.open_price = s.margin = s.position_profit = s.float_profit = 0.0;
    const int other = buy ? p.pos_long : p.pos_short;
    if (other == 0) p.margin = 0.0;
  }
  return c;
}

}  // namespace velmora::korvane::backtest
