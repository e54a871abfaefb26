/*
 * Builds one instrument's position record in stages. The rates come first, then a copy of the
 * table rows, trading day and last price, both with the GIL let go; with the GIL held again, the
 * rows are totalled by polars and each side is marked to a price. The frozen volumes are fetched
 * last and are filled in even when the table has no rows.
 */
#include "korvane/sessions/tables/table_position.h"

#include <nanobind/nanobind.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "core/gil.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/accounting/book_copies.h"
#include "korvane/rules/accounting/money_operations.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/sessions/tables/table_sides.h"
#include "korvane/sessions/tables/trading_day.h"

namespace velmora::korvane::trader::tables {

namespace nb = nanobind;

namespace {

// What one holding of data_lock copies: the table's rows, the trading day and the quote's price.
struct TableCopy {
  std::vector<ledger::PositionDetailRecord> rows;
  // Kept optional here: a missing day matters only once there are rows to total.
  std::optional<std::string> TradingDay;
  std::optional<double> LastPrice;
};

TableCopy copy_table(const ledger::Ledger& books, const std::string& InstrumentID) {
  TableCopy c;
  std::lock_guard lk(books.data_lock);
  // Before its first rebuild the table has no rows either.
  c.rows = books.PositionDetailData.rows();
  c.TradingDay = books.TradingDay;
  // The pointer leads into the live quote book, so the price is copied out while the lock is held.
  if (const ledger::QuoteRecord* q = books.Quote.find(InstrumentID)) c.LastPrice = q->LastPrice;
  return c;
}

// Spreads one side's figures over the record's separate members; the earlier lots are what today's
// leave of the total, so pos 10 with today 4 gives his 6.
void put_side(const TableSide& s, int& pos, int& today, int& his, double& open_price,
              double& position_price, double& margin) {
  pos = s.pos;
  today = s.today;
  his = s.pos - s.today;
  open_price = s.open_price;
  position_price = s.position_price;
  margin = s.margin;
}

}  // namespace

TablePositionRecord position_from_table(const ledger::Ledger& books, accounting::RateSource& rates,
                                        const accounting::QuoteLookup& quotes,
                                        const std::string& InstrumentID) {
  accounting::PositionTerms terms;
  TableCopy copy;
  {
    core::GilUnlocked unlocked;
    accounting::InstrumentCopies instruments(books);
    terms = accounting::instrument_terms(InstrumentID, instruments.lookup(), rates, quotes);
    // A by-money margin rate that is no number (NaN cached) is no rate: the instrument's own
    // ratios hold, and nothing per lot, as when the lookup found none.
    if (std::isnan(terms.margin_rate_long)) {
      // The dereference relies on instrument_terms having already thrown for an id the instrument
      // book does not hold.
      const ledger::InstrumentRecord& ins = *instruments(InstrumentID);
      terms.margin_rate_long = ins.LongMarginRatio;
      terms.margin_rate_short = ins.ShortMarginRatio;
      terms.margin_volume_long = terms.margin_volume_short = 0.0;
    }
    // Copied after the rates are in, so data_lock is not held while a rate source answers.
    copy = copy_table(books, InstrumentID);
  }
  TablePositionRecord p;
  p.margin_rate_long = terms.margin_rate_long;
  p.margin_rate_short = terms.margin_rate_short;
  p.margin_volume_long = terms.margin_volume_long;
  p.margin_volume_short = terms.margin_volume_short;
  p.instrument_id = InstrumentID;
  p.exchange_id = terms.exchange_id;
  p.ins_class = terms.ins_class;
  p.strike_price = terms.strike_price;
  p.commission = terms.commission;
  p.strike = terms.strike;
  // Without rows the trading day is not looked at, and prices, profits, lots and margins keep
  // their start values.
  if (!copy.rows.empty()) {
    const TableFigures f =
        table_figures(kernel::to_table(copy.rows), InstrumentID, trading_day(copy.TradingDay));
    p.margin = f.margin;
    p.exch_margin = f.exch_margin;
    put_side(f.long_side, p.pos_long, p.pos_long_today, p.pos_long_his, p.open_price_long,
             p.position_price_long, p.margin_long);
    put_side(f.short_side, p.pos_short, p.pos_short_today, p.pos_short_his, p.open_price_short,
             p.position_price_short, p.margin_short);
    // A quote wins whenever there is one, even if its price is NaN, which then carries into the
    // profits.
    const double mark = copy.LastPrice ? *copy.LastPrice : f.LastSettlementPrice;
    const double multiple = terms.VolumeMultiple;
    // A side without lots keeps NaN profits. With 2 lots, a multiple of 10, a position price of
    // 3500 and a mark of 3520, the long side gains 20 * 2 * 10 = 400.
    if (p.pos_long != 0) {
      p.position_profit_long = (mark - p.position_price_long) * p.pos_long * multiple;
      p.float_profit_long = (mark - p.open_price_long) * p.pos_long * multiple;
    }
    // The difference is turned round for the short side, so the same figures give -400.
    if (p.pos_short != 0) {
      p.position_profit_short = (p.position_price_short - mark) * p.pos_short * multiple;
      p.float_profit_short = (p.open_price_short - mark) * p.pos_short * multiple;
    }
  }
  accounting::FrozenPos frozen;
  {
    core::GilUnlocked unlocked;
    frozen = accounting::get_frozen_pos(books, InstrumentID);
  }
  p.short_frozen_today = frozen.short_frozen_today;
  p.long_frozen_today = frozen.long_frozen_today;
  p.short_frozen_his = frozen.short_frozen_his;
  p.long_frozen_his = frozen.long_frozen_his;
  return p;
}

}  // namespace velmora::korvane::trader::tables
