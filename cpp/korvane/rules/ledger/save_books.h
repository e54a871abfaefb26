// The save signals of the return processing: "trade" rewrites the trade file
// and the two detail files from their books, "order" the order file; each
// replaces the book's table mirror with the rows it writes. "positions" writes
// the positions file from the broker positions' mirror, which their answer
// rebuilt. The session's save
// thread calls it; the rows themselves come from the ledger (ledger/mirrors.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/book_text.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/ledger/mirrors.h"

namespace velmora::korvane::trader::ledger {

// Handles one save signal; any other text does nothing. The rows are copied under data_lock
// and the files written after it is let go, each replaced whole. An empty book writes a file
// of its header alone, so that no file shows the book of an earlier day. A file whose rows do
// not sort (a date that does not read) or that cannot be written is left as it was and its
// failure handed to log, after every lock is let go; the other files are still written.
void save_books(ledger::Ledger& books, const BookFiles& files, std::string_view signal,
                const std::function<void(const std::string&)>& log);

// The texts of the files the save signals write, kept between signals (book_text.h).
struct BookTexts {
  BookText<TradeRecord> trades;
  BookText<PositionDetailRecord> details;
  BookText<CombineDetailRecord> combines;
  BookText<OrderRecord> orders;
  BookText<BrokerPositionRecord> positions;
  // The rows of the last order and trade files, which the next are made from (mirrors.h).
  KeptRows<OrderRecord> order_rows;
  KeptRows<TradeRecord> trade_rows;
};

// The same, making each file's text from the last one.
void save_books(ledger::Ledger& books, const BookFiles& files, std::string_view signal,
                const std::function<void(const std::string&)>& log, BookTexts& texts);

}  // namespace velmora::korvane::trader::ledger
