// The bond futures of CFFEX (products T, TF, TS and TL), which the exchange's order rules treat
// apart from its index futures. A product is told by the letters an instrument id begins with,
// so that an id merely holding a "T" (TA601 on CZCE, IF2601-C-3900) is no bond future.
#pragma once

#include <string>

namespace velmora::korvane::trader::accounting {

// The letters an instrument id begins with: "TF2509" gives "TF", "IO2509-C-4000" gives "IO".
std::string product_prefix(const std::string& InstrumentID);

// Whether ExchangeID is CFFEX and the id's product is T, TF, TS or TL.
bool is_treasury_future(const std::string& ExchangeID, const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::accounting
