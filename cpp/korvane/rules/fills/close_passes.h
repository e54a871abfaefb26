// The passes a close runs over the books, shared by the close of single-leg fills and the close
// of combination orders (and the backtest's idle trade-return copy): which details a close may take,
// in which order, and what one pass over details or combination details books on them. Each
// pass takes the price and the multiplier of the leg it closes, so every trade closes at its own
// price and every leg with its own contract size. The caller holds data_lock.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::fills {

// The close rules of each exchange.
enum class CloseRules { ShfeLike, Cffex, DceLike, Czce, None };
CloseRules close_rules(const std::string& ExchangeID);

// On SHFE and INE the flag names the lots a close may take: "3" today's, "1" and "4" earlier
// ones, "2" (force close), "5" and "6" any; every other flag none. On the other exchanges a close
// takes any lot, in the close-matching order: the oldest first.
bool day_admits(char OffsetFlag, bool opened_today);
// The same for a lot opened on OpenDate, in the session's TradingDay.
bool date_admits(char OffsetFlag, const std::string& OpenDate, const std::string& TradingDay);

// The details of InstrumentID on the side opposite to Direction that hold lots and that
// admitted lets through, in close order: all of them, and those that are no leg of a combination.
struct DetailCandidates {
  std::vector<std::string> all, single;
};
DetailCandidates detail_candidates(const ledger::DetailBook& details,
                                   const std::string& InstrumentID, char Direction,
                                   const std::function<bool(const std::string&)>& admitted);

// The combination details of InstrumentID on the side opposite to Direction that hold lots and
// that keep lets through, in close order (instruments answers the strategy priority; a detail
// whose id or second leg cannot be read ranks at the default priority, and still closes).
std::vector<std::string> combine_candidates(
    const ledger::CombineDetailBook& combine_details, const ledger::InstrumentBook& instruments,
    const std::string& InstrumentID, char Direction,
    const std::function<bool(const ledger::CombineDetailRecord&)>& keep);

// The lots the details of InstrumentID on the side opposite to Direction hold as legs of
// combinations (trade type "4"): once the passes are done, lots a close could reach only through
// a combination record that the combination book does not hold.
int combined_lots(const ledger::DetailBook& details, const std::string& InstrumentID,
                  char Direction);

// What a pass over details books besides the volume it takes.
struct PassFigures {
  bool margins = false;  // margins rescaled to the lots kept
  bool profits = false;  // position profits released and close profit booked; never for options
  bool settle = true;    // the close price written into SettlementPrice
};

// The price and the contract size a pass closes at.
struct ClosePrice {
  double P = 0.0;
  double M = 0.0;
};

// One pass over details (keys in close order) consuming field; returns the volume left over.
int detail_pass(ledger::DetailBook& details, const std::vector<std::string>& keys,
                int ledger::PositionDetailRecord::*field, int volume, PassFigures figures,
                ClosePrice at, const std::string& TradingDay);

// How a pass over combination details treats their leg details.
struct CombinePass {
  bool option = false;  // no profits for options
  // The leg's position profits released and its close profit booked here. Not where an earlier
  // pass over TimeFirstVolume booked them for the lots the close takes (DCE, GFEX): a lot's
  // profit is booked once, by one choice of the lots a close takes.
  bool profits = true;
  // The leg detail keeps no margin once closed through (a backtest's); else its margin is
  // rescaled to the lots it still holds.
  bool clear_leg_margin = false;
  bool settle = true;  // the close price written into the leg's SettlementPrice
};

// What passes over combination details leave: the combinations touched, first touched first,
// each with the LegID of its other side, and the records passed over, one line each.
struct CombineTouch {
  std::vector<std::pair<std::string, int>> ComTradeIDs;
  std::vector<std::string> skipped;
};

// One pass over combination details (keys in close order): each takes its lots from the
// combination and from its leg detail, whose margin and (how.profits) profits go with them;
// returns the volume left over.
int combination_pass(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                     const std::vector<std::string>& keys, int volume, CombinePass how,
                     ClosePrice at, const std::string& TradingDay, CombineTouch& touched);

}  // namespace velmora::korvane::trader::fills
