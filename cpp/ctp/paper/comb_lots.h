// Lots moving between the plain detail of an open trade (trade type "0") and its detail in
// combinations (trade type "4"), each detail with its share of the margin: when a combination
// forms or splits, and when a close takes a combined lot and its partner leaves the combination.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ctp/records/positions.h"

namespace velmora::ctp::paper {

using Detail = CThostFtdcInvestorPositionDetailField;
using Combined = CThostFtdcInvestorPositionCombineDetailField;

// The detail of d's open trade (instrument, open date, direction, trade id) with that trade type.
const Detail* find_detail(const std::vector<Detail>& details, const Detail& d, char TradeType);
Detail* find_detail(std::vector<Detail>& details, const Detail& d, char TradeType);

// The details of d's open trade with trade types `from` and `to` (the latter made when missing,
// empty); the first null when there is nothing to move from.
std::pair<Detail*, Detail*> detail_pair(std::vector<Detail>& details, const Detail& d, char from,
                                        char to);

// Takes q lots off d with their share of margin; the margin and exchange margin they held.
std::pair<double, double> take_lots(Detail& d, int q);

// Moves q lots (and their share of margin) from one detail to another of the same open trade;
// the margin and exchange margin moved.
std::pair<double, double> move_lots(Detail& from, Detail& to, int q);

// Takes q lots off combination detail c with their share of its margin, as take_lots does off a
// position detail.
void take_combined(Combined& c, int q);

// The combination detail of q lots of d's open trade, as leg LegID of combination ComTradeID
// (CombInstrumentID), formed on trading_day; it holds no margin and reports no rates until the
// caller gives them.
Combined combination_row(const Detail& d, const std::string& ComTradeID,
                         const std::string& CombInstrumentID, int LegID, int q,
                         const std::string& trading_day);

// The id of a new combination: one above the largest numeric one held.
std::string next_com_trade_id(const std::vector<Combined>& combined);

// A key of the open trade combination detail c holds lots of, for find_detail and detail_pair.
Detail trade_of(const Combined& c);

// Moves q lots of combination detail c back into the plain detail of its open trade.
void release_lots(std::vector<Detail>& details, const Combined& c, int q);

}  // namespace velmora::ctp::paper
