// A fill booked straight into its position record, one side at a time. A buy opens the long side
// or closes the short side, any other direction the other way round.
//
// An opening fill adds contracts to today's volume of its side, averages the side's open and
// position prices (the first contracts of a flat side set them and start its profits at 0.0) and
// adds the margin it holds. A closing fill takes contracts off its side, releases the closed
// share of the side's profits and margin, and realises (fill price - open price) x volume x
// contract size on the long side, the opposite on the short. A side closed out keeps its position
// price and holds 0.0 in its open price, profits and margin until it is marked or opened again.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/ledger/position_record.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

// margin: what the contracts hold (side_margin.h); margin_rate: the ratio a future's side now
// takes, none for an option, whose margin has no ratio.
void book_open(ledger::PositionRecord& p, bool buy, int Volume, double price, double margin,
               std::optional<double> margin_rate);

// Which of the side's volumes a close takes first: today's or earlier days'. What the first
// cannot cover comes off the other (the closable check lets through no more than the side's
// volumes the offset word may take).
enum class CloseDraw { today_first, earlier_first };

// The draw of a close as the live session takes a close's lots on ExchangeID
// (fills/close_passes.h): on SHFE and INE the lots Offset names ("CloseToday" today's, "Close" and
// "CloseYesterday" earlier ones; a word with no offset code counts as "Close", as the closable
// check counts it); elsewhere the oldest first, earlier days' before today's.
CloseDraw close_draw(const std::string& ExchangeID, const std::string& Offset);

struct Closed {
  double profit = 0.0;  // realised
  int win = -1;         // 1 when the price difference gained, else -1 (no difference included)
};

// Throws std::invalid_argument, changing nothing, unless 0 < Volume <= the side's volume: a close
// is checked against what the side holds before it is booked.
Closed book_close(ledger::PositionRecord& p, bool buy, int Volume, double price, int VolumeMultiple,
                  CloseDraw draw);

}  // namespace velmora::korvane::backtest
