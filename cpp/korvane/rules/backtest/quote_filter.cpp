/*
 * Decides whether a replayed quote deserves any work by comparing it with what the books hold for
 * its instrument. The unsubscribed list is searched first; only then is the stored quote looked up
 * and compared, moment, price and volume before the five levels, stopping at the first difference.
 */
#include "korvane/rules/backtest/quote_filter.h"

#include <algorithm>

namespace velmora::korvane::backtest {

namespace {

using Tick = ctp::CThostFtdcDepthMarketDataField;

// The level keys, level by level: ask price, bid price, ask volume, bid volume.
constexpr double Tick::*kLevelPrices[5][2] = {{&Tick::AskPrice1, &Tick::BidPrice1},
                                              {&Tick::AskPrice2, &Tick::BidPrice2},
                                              {&Tick::AskPrice3, &Tick::BidPrice3},
                                              {&Tick::AskPrice4, &Tick::BidPrice4},
                                              {&Tick::AskPrice5, &Tick::BidPrice5}};
constexpr int Tick::*kLevelVolumes[5][2] = {{&Tick::AskVolume1, &Tick::BidVolume1},
                                            {&Tick::AskVolume2, &Tick::BidVolume2},
                                            {&Tick::AskVolume3, &Tick::BidVolume3},
                                            {&Tick::AskVolume4, &Tick::BidVolume4},
                                            {&Tick::AskVolume5, &Tick::BidVolume5}};

}  // namespace

bool unchanged(const BacktestQuote& q, const ledger::QuoteRecord& s,
               const QuoteMoments* stored_moments) {
  // Moments are kept apart from the quote record, so the pointer has to be tested before its
  // datetime is read.
  if (!stored_moments || q.datetime != stored_moments->datetime) return false;
  if (!(q.LastPrice == s.LastPrice) || q.Volume != s.Volume) return false;
  // One differing figure is enough: AskVolume5 going from 3 to 4 makes the quote new though all
  // else matches.
  for (int level = 0; level < 5; ++level) {
    for (double Tick::*price : kLevelPrices[level])
      if (!(q.*price == s.*price)) return false;
    for (int Tick::*volume : kLevelVolumes[level])
      if (q.*volume != s.*volume) return false;
  }
  return true;
}

bool dropped(const ledger::Ledger& books, const QuoteMomentBook& moments, const BacktestQuote& q) {
  const std::vector<std::string>& unsub = books.UnsubQuote;
  if (std::find(unsub.begin(), unsub.end(), q.InstrumentID) != unsub.end()) return true;
  const ledger::QuoteRecord* stored = books.Quote.find(q.InstrumentID);
  // The first quote of an instrument finds nothing stored and passes; the null test must precede
  // the dereference.
  return stored && unchanged(q, *stored, moments.find(q.InstrumentID));
}

}  // namespace velmora::korvane::backtest
