// The stored spreads follow their legs: each stored quote of a leg sets the last price of every
// stored spread it is a leg of, once the other leg has a stored quote too. The spreads are kept
// by each of their legs, so a leg's quote finds its spreads without a walk over the quote book;
// the live quote desk and the backtest's quote thread each keep one.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::market {

class SpreadsByLeg {
 public:
  // Before a quote is stored: brings the index up to the book when the book changed size
  // behind its back (an unsubscription removes quotes). The caller holds data_lock from here
  // to follow().
  void sync(const ledger::QuoteBook& quotes);

  // After the quote of InstrumentID was stored (a new one at the end of the book): sets the
  // LastPrice of each stored spread that has it as one of its two legs (exactly, not as a part
  // of a leg id) and both of whose legs have stored quotes to its legs' spread last price, and
  // returns those spreads in the order of the quote book. No other field of a spread's quote
  // changes. A spread's own id is the leg of none; a stored id with "&" that does not name two
  // legs counts as no spread.
  std::vector<std::string> follow(ledger::QuoteBook& quotes, const std::string& InstrumentID);

 private:
  void add(const std::string& InstrumentID);

  std::unordered_map<std::string, std::vector<std::string>> spreads_;
  std::size_t indexed_ = static_cast<std::size_t>(-1);
};

}  // namespace velmora::korvane::trader::market
