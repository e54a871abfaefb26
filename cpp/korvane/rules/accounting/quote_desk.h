// The quote thread's work on one tick over the ledger: the tick that changes
// nothing, or belongs to an unsubscribed instrument, is dropped; any other is
// completed, stored in the quote book, carried into the last price of every
// stored spread it is a leg of, and the account is marked to it. What goes
// to the user (the quote, the spreads, the position and the funds) is the
// caller's part: it holds data_lock around take() and reads what take()
// reports while it still holds it.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "korvane/rules/accounting/marking.h"
#include "korvane/rules/ledger/ledger.h"
#include "korvane/rules/market/calendar.h"
#include "korvane/rules/market/spreads_by_leg.h"

namespace velmora::korvane::trader::accounting {

class QuoteDesk {
 public:
  enum class Fate {
    dropped,  // unsubscribed, or unchanged against the stored quote
    skipped,  // cannot be completed: no instrument record, or a malformed spread id
    stored,
  };
  struct Taken {
    Fate fate = Fate::dropped;
    std::string problem;  // skipped: why
    // stored: the record in the quote book, valid while data_lock is held.
    const ledger::QuoteRecord* stored = nullptr;
    // stored: the cached position of the instrument and the funds were marked.
    bool marked = false;
    // stored: the stored spreads whose last price followed the tick, in book order.
    std::vector<std::string> spreads;
    // Instruments of open position details that have no instrument record:
    // the funds cannot count them. Each is reported once.
    std::vector<std::string> unvalued;
  };

  QuoteDesk() = default;
  QuoteDesk(const QuoteDesk&) = delete;
  QuoteDesk& operator=(const QuoteDesk&) = delete;

  // Takes tick q of q.InstrumentID at the local time now. The caller holds
  // data_lock.
  Taken take(ledger::Ledger& books, ledger::QuoteRecord&& q, std::time_t now);

 private:
  accounting::FundsMarks funds_;
  market::LocalStamp stamp_;
  market::SpreadsByLeg spreads_;
};

}  // namespace velmora::korvane::trader::accounting
