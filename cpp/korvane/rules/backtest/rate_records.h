// The rate records a backtest answers, in the shapes of the live trader's rate answers, from its
// instrument records alone: nothing is asked of a broker, nothing waits, nothing is cached.
//
//   margin-rate record   the margin ratio (the record's OpenRatioByMoney) by money on both sides
//                        and as the instrument's own two ratios, nothing per contract (integer 0)
//   commission record    no ratio by money (integer 0), the fee per contract (OpenRatioByVolume)
//                        for opening, closing and closing today
//   option trade cost    the option's own trade cost, and the six margin keys at 0; an option
//                        without a trade cost answers every key at 0, whatever the caller's block
//   option commission    the option's own eight ratios; without them, every key at 0
//
// Each throws accounting::UnknownInstrument, before anything else, for an id the instrument book
// does not hold; the margin-rate and commission records throw MissingRateFigure for a record
// without the figures they copy (an option's record need not carry them) rather than answer zeros
// no one gave. The caller holds data_lock.
#pragma once

#include <stdexcept>
#include <string>

#include "core/named_values.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

namespace ledger = trader::ledger;

// The instrument record holds no figure of this name.
struct MissingRateFigure : std::out_of_range {
  explicit MissingRateFigure(const std::string& name) : std::out_of_range(name) {}
};

core::NamedValues symbol_marginrate(const ledger::Ledger& books, const std::string& InstrumentID);
core::NamedValues symbol_commission(const ledger::Ledger& books, const std::string& InstrumentID);
core::NamedValues option_marginrate(const ledger::Ledger& books, const std::string& InstrumentID);
core::NamedValues option_commission(const ledger::Ledger& books, const std::string& InstrumentID);

}  // namespace velmora::korvane::backtest
