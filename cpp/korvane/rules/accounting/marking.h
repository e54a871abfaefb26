// Marking to market on each tick: the cached position record of the ticked
// instrument, that instrument's position details, and the funds from every
// detail. The quote thread calls mark_to_quote once per stored tick; the
// position code keeps the position records it marks in the ledger's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::accounting {

// The price a plain instrument is marked at: the tick's last price when it
// lies within the day's limits, else the previous settlement price.
double mark_price(const ctp::CThostFtdcDepthMarketDataField& q);

// The two profit keys of every position detail of one plain instrument at
// price P: by trade against the opening price, by date against the opening
// price for lots opened on TradingDay and the last settlement price for
// earlier ones. DCE and GFEX count the volume of the first trade
// (TimeFirstVolume), the other exchanges the remaining volume; a detail
// without that volume profits 0.0.
void mark_details(ledger::DetailBook& details, const std::string& InstrumentID,
                  const std::string& ExchangeID, double P, int mult, const std::string& TradingDay);

// The sums the funds record is marked with.
struct FundsTotals {
  double option_value = 0.0;
  double position_profit = 0.0;
  double float_profit = 0.0;
};

// Writes the totals into a funds record that holds the broker's funds, and
// recomputes from them the balance, the available funds, the market balance
// and both risk ratios. Option profits count in float_profit only, so they
// leave the balance alone; their value counts in the market figures only.
void write_funds(ledger::AccountRecord& account, const FundsTotals& t);

// The funds totals of the position details, kept per detail so that a tick
// revalues only its own instrument's details. The totals are summed over
// every open detail in book order each time, as a walk over the whole book
// would sum them: plain details with the profits they carry, options at
// their quote within its limits (else their settlement price). A detail
// whose instrument has no record cannot be valued and counts for nothing.
// Only the details that hold lots or an open profit (HeldByInstrument) are
// kept: no other adds anything, and the day's closed details are most of
// the book.
//
// Anyone but the quote thread changing the details (a fill, a reload), and a
// quote entering or leaving the quote book, makes the next refresh value
// every detail again.
class FundsMarks {
 public:
  // True while nobody changed what the kept values rest on since the last
  // refresh. Asked before the quote thread changes the details itself.
  bool current(const ledger::Ledger& books) const;
  // After a tick of InstrumentID was stored and its details were marked:
  // revalues that instrument's details, or every detail when the values were
  // not current before.
  void refresh(const ledger::Ledger& books, const std::string& InstrumentID, bool was_current);
  FundsTotals totals() const;
  // The instruments of open details found without an instrument record
  // since the last call, each named once in the life of the marks.
  std::vector<std::string> take_unvalued();

 private:
  enum class Kind : unsigned char { none, plain, option };
  struct Row {
    Kind kind = Kind::none;
    double value = 0.0;   // plain: PositionProfitByDate; option: market value
    double profit = 0.0;  // plain: PositionProfitByTrade; option: profit at that value
  };
  Row row_of(const ledger::PositionDetailRecord& d, const ledger::Ledger& books);
  void rebuild(const ledger::Ledger& books);

  std::map<std::size_t, Row> rows_;  // by place in the detail book
  std::map<std::string, std::vector<std::size_t>> places_;  // the places of rows_, by instrument
  std::uint64_t generation_ = UINT64_MAX;
  std::size_t quotes_ = 0;
  std::size_t instruments_ = 0;
  std::size_t details_ = 0;  // the detail book's size
  std::set<std::string> unvalued_seen_;
  std::vector<std::string> unvalued_;
};

// The marking step of a tick q just stored in the quote book, measured in
// contracts of mult (a spread's first leg's). When the instrument has a
// cached position record and an instrument record: marks the record (a
// spread at its legs' spread quote, bid for the long side and ask for the
// short; left as it is while either leg has no quote), the details of a plain
// instrument that is no option, and the funds from every detail. True when it
// marked, so that the position and the funds go to the user; the caller holds
// data_lock.
bool mark_to_quote(ledger::Ledger& books, FundsMarks& funds, const ledger::QuoteRecord& q, int mult,
                   const std::string& TradingDay);

}  // namespace velmora::korvane::trader::accounting
