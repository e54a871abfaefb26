// Spreads of two legs: the legs named in a spread's id, and the spread's quote
// made from the quotes of its legs (leg one bought, leg two sold).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/record.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::market {

namespace core = velmora::core;

// An id holding "&" names a spread.
inline bool is_spread(std::string_view InstrumentID) {
  return InstrumentID.find('&') != std::string_view::npos;
}

// The two legs of a spread id: the text after its last blank (the whole id
// when it has none) split at "&". None unless that gives exactly two parts.
std::optional<std::pair<std::string, std::string>> spread_legs(std::string_view InstrumentID);

// What a spread reads of each leg's quote.
struct LegQuote {
  double LastPrice = 0.0;
  double AskPrice[5] = {};
  double BidPrice[5] = {};
  int AskVolume[5] = {};
  int BidVolume[5] = {};
  double LowerLimitPrice = 0.0;
  double UpperLimitPrice = 0.0;
};
LegQuote leg_of(const ctp::CThostFtdcDepthMarketDataField& q);

// The spread's quote: each price is leg one's less leg two's when both lie
// within their own leg's limits (NaN otherwise), each volume the smaller of
// the two legs' volumes that trade against each other.
struct SpreadQuote {
  double LastPrice = 0.0;
  double AskPrice1 = 0.0, BidPrice1 = 0.0;
  int AskVolume1 = 0, BidVolume1 = 0;
  double AskPrice2 = 0.0, BidPrice2 = 0.0;
  int AskVolume2 = 0, BidVolume2 = 0;
  double AskPrice3 = 0.0, BidPrice3 = 0.0;
  int AskVolume3 = 0, BidVolume3 = 0;
  double AskPrice4 = 0.0, BidPrice4 = 0.0;
  int AskVolume4 = 0, BidVolume4 = 0;
  double AskPrice5 = 0.0, BidPrice5 = 0.0;
  int AskVolume5 = 0, BidVolume5 = 0;
  double LowerLimitPrice = 0.0;
  double UpperLimitPrice = 0.0;

  using S = SpreadQuote;
  static constexpr auto fields = std::make_tuple(
      core::field("LastPrice", &S::LastPrice), core::field("AskPrice1", &S::AskPrice1),
      core::field("BidPrice1", &S::BidPrice1), core::field("AskVolume1", &S::AskVolume1),
      core::field("BidVolume1", &S::BidVolume1), core::field("AskPrice2", &S::AskPrice2),
      core::field("BidPrice2", &S::BidPrice2), core::field("AskVolume2", &S::AskVolume2),
      core::field("BidVolume2", &S::BidVolume2), core::field("AskPrice3", &S::AskPrice3),
      core::field("BidPrice3", &S::BidPrice3), core::field("AskVolume3", &S::AskVolume3),
      core::field("BidVolume3", &S::BidVolume3), core::field("AskPrice4", &S::AskPrice4),
      core::field("BidPrice4", &S::BidPrice4), core::field("AskVolume4", &S::AskVolume4),
      core::field("BidVolume4", &S::BidVolume4), core::field("AskPrice5", &S::AskPrice5),
      core::field("BidPrice5", &S::BidPrice5), core::field("AskVolume5", &S::AskVolume5),
      core::field("BidVolume5", &S::BidVolume5),
      core::field("LowerLimitPrice", &S::LowerLimitPrice),
      core::field("UpperLimitPrice", &S::UpperLimitPrice));
};

// The spread's quote from its legs' quotes. Its band is leg one's less leg
// two's opposite limit, always. leg2_scale converts leg two's prices into leg
// one's contract (leg two's contract size over leg one's): the positions of a
// spread whose legs differ in size are valued with it; 1 gives the plain
// differences.
SpreadQuote spread_price(const LegQuote& leg1, const LegQuote& leg2, double leg2_scale = 1.0);

// True when a leg's price lies within that leg's own limits, both included;
// NaN never does.
inline bool within_limits(double price, double lower, double upper) {
  return lower <= price && price <= upper;
}

// A spread's last price from its legs' stored quotes: the difference of
// their last prices when each lies within its own limits, else NaN.
double spread_last_price(const ctp::CThostFtdcDepthMarketDataField& leg1,
                         const ctp::CThostFtdcDepthMarketDataField& leg2);

}  // namespace velmora::korvane::trader::market
