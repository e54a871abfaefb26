// The position, combination, rate, fee and frozen-amount operations of a backtest session, as its
// Python methods and its request dispatcher call them. Each works on the session's ledger and its
// rates, which answer from the instrument records at once: no operation waits for a front, block
// or not. GIL not held; each takes data_lock as it reads or writes the books.
//
// A backtest books every fill at once and in full into its position records, so it never has a
// working order: its frozen volumes and frozen money are always zero.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/named_values.h"
#include "core/value.h"
#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::backtest {

class TraderBackTestApi;

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

// One position record, or, asked without an instrument, the whole position book; copies.
using PositionAnswer = std::variant<ledger::PositionRecord, ledger::PositionBook>;

// The stored record of InstrumentID, built flat and stored the first time it is asked for; the
// whole book for an empty id. Throws accounting::UnknownInstrument for an id (or a combination's
// leg) without an instrument record, std::invalid_argument for a combination id that does not
// split into two legs; nothing is stored then.
PositionAnswer get_position(TraderBackTestApi& s, const std::string& InstrumentID);

// The live trader's refresh through the broker's details: a backtest's records are its books, so
// it answers get_position at once. Where that fails, the failure is logged as the refresh logs
// it, and the answer is none.
std::optional<PositionAnswer> get_position_ctp(TraderBackTestApi& s,
                                               const std::string& InstrumentID);

// The record InstrumentID starts with (`_get_position`), not stored. Throws as get_position.
ledger::PositionRecord flat_position(TraderBackTestApi& s, const std::string& InstrumentID);

// A listed combination valued as one position (`_get__comb_position`), afresh at each call.
// Throws std::invalid_argument for an id that does not split into two legs,
// accounting::UnknownInstrument for a combination or leg without an instrument record.
ledger::PositionRecord comb_position(TraderBackTestApi& s, const std::string& InstrumentID,
                                     bool best_price);

// The position of a listed combination: none for an empty id, and, with a logged line, for an
// id the instrument book does not list as a combination. The combination and its legs are asked
// of the market-data side (Subscribequeue, when given). Throws as comb_position.
std::optional<ledger::PositionRecord> get_comb_position(TraderBackTestApi& s,
                                                        const std::string& CombInstrumentID,
                                                        bool best_price);

// Nothing is ever frozen in a backtest.
inline accounting::FrozenPos get_frozen_pos() { return {}; }
inline double get_frozen_amount() { return 0.0; }

// The sum of every position record's margin, compensated as Python's sum adds floats; the
// integer 0 for an empty book.
core::Value get_pos_margin(TraderBackTestApi& s);

// One of the rate records of InstrumentID (rules/backtest/rate_records.h: symbol_marginrate,
// symbol_commission, option_marginrate, option_commission). Throws accounting::UnknownInstrument
// for an id without an instrument record, KeyError naming the figure a record lacks.
using RateRecord = core::NamedValues (*)(const ledger::Ledger& books,
                                         const std::string& InstrumentID);
core::NamedValues rate_record(TraderBackTestApi& s, RateRecord record,
                              const std::string& InstrumentID);

// One option contract at InputPrice: the premium, and the margin its seller holds (the premium
// plus the option's FixedMargin, at least its MiniMargin). Throw accounting::UnknownInstrument
// for an id without an instrument record.
double get_option_royalty(TraderBackTestApi& s, const std::string& InstrumentID, double InputPrice);
double get_option_magin(TraderBackTestApi& s, const std::string& InstrumentID, double InputPrice);

// The commission of the selected trades (rules/backtest/trade_commission.h).
double get_trade_commission(TraderBackTestApi& s, const std::string& InstrumentID,
                            const std::string& TradeID);

}  // namespace velmora::korvane::backtest
