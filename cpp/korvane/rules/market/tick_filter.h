// The test by which a tick that changes nothing is dropped before any work.
#pragma once

#include "ctp/records/instruments.h"

namespace velmora::korvane::trader::market {

// True when q shows nothing new against the stored quote: the same Volume
// and, on each of the ten book levels (asks 1 to 5, then bids 1 to 5), the
// same volume and, unless that volume is 0, the same price. The last price,
// the times and every other field are not compared.
bool unchanged(const ctp::CThostFtdcDepthMarketDataField& q,
               const ctp::CThostFtdcDepthMarketDataField& stored);

}  // namespace velmora::korvane::trader::market
