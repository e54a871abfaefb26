#include "korvane/rules/fills/trade_booking.h"

#include <algorithm>
#include <stdexcept>

#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/fills/close_fill.h"
#include "korvane/rules/fills/combination_close.h"
#include "korvane/rules/fills/open_fill.h"
#include "korvane/rules/fills/release_legs.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/orders/trade_lookups.h"

namespace velmora::korvane::trader::fills {

using ledger::TradeRecord;

namespace {

void add_symbol(std::vector<std::string>& ids, const std::string& id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

std::string lots_note(const TradeRecord& t, int lots, const std::string& where) {
  return "成交" + t.trade_id + "(" + t.InstrumentID + ")有" + std::to_string(lots) + "手" + where +
         "未找到可平的持仓明细";
}

// The lots of a close, on the leg `where` names, that sit in combinations the combination book
// does not hold.
std::string uncombined_note(const TradeRecord& t, int lots, const std::string& where) {
  return "成交" + t.trade_id + "(" + t.InstrumentID + ")有" + std::to_string(lots) + "手" + where +
         "须平组合持仓,组合持仓明细簿中没有其组合持仓明细,未平仓,持仓明细与柜台不符";
}

// The notes of one leg of a close: the lots no detail absorbed, those combined lots among them
// that no combination record closes apart.
void note_unmatched(BatchOutcome& out, const TradeRecord& t, int unmatched, int uncombined,
                    const std::string& where) {
  if (unmatched > uncombined) out.notes.push_back(lots_note(t, unmatched - uncombined, where));
  if (uncombined <= 0) return;
  out.notes.push_back(uncombined_note(t, uncombined, where));
  out.uncombined = true;
}

// What the batch accumulates for a new combination: the margins of each leg and the keys of the
// combination details each leg opened.
struct NewCombination {
  OpenMargin sum[2];
  std::vector<std::string> keys[2];
};

// The combination's margin goes on the leg that holds more of it (leg one on a tie), spread
// over its combination details by their lots.
void place_combination_margin(ledger::CombineDetailBook& combine_details, const NewCombination& n,
                              int lots) {
  if (lots <= 0) return;
  const int leg = n.sum[0].Margin >= n.sum[1].Margin ? 0 : 1;
  for (const std::string& k : n.keys[leg])
    if (ledger::CombineDetailRecord* c = combine_details.find(k)) {
      c->Margin = n.sum[leg].Margin * c->TotalAmt / lots;
      c->ExchMargin = n.sum[leg].ExchMargin * c->TotalAmt / lots;
    }
}

// Leg two of a combination order's close when the trade on leg one is booked alone: the
// direction opposite to leg one's trade, the price of the order's last trade on leg two when one
// came before, else leg one's price less the order's limit price (the spread it was sent at).
ClosingLeg leg_two_unbatched(const ledger::Ledger& books, const ledger::OrderRecord& order,
                             const TradeRecord& t, const ledger::InstrumentRecord* ins_two) {
  const char Direction =
      t.Direction == ctp::THOST_FTDC_D_Buy ? ctp::THOST_FTDC_D_Sell : ctp::THOST_FTDC_D_Buy;
  double Price = t.Price - order.LimitPrice;
  if (!order.OrderSysID.empty())
    for (const TradeRecord* o : books.TradeDict.find_by({order.ExchangeID, order.OrderSysID}))
      if (o->InstrumentID == ins_two->InstrumentID) Price = o->Price;
  return {ins_two, Direction, Price};
}

}  // namespace

std::string booked_com_trade_id(const ledger::CombineDetailBook& combine_details,
                                const ledger::OrderRecord& order,
                                const std::vector<TradeRecord>& trades) {
  for (const TradeRecord& t : trades)
    for (const auto& [k, c] : combine_details)
      if (c.CombInstrumentID == order.InstrumentID && c.LegID == 0 &&
          c.Direction == order.Direction && c.TradeID == t.TradeID)
        return c.ComTradeID;
  return {};
}

namespace {

BatchOutcome book_each(ledger::Ledger& books, const Batch& batch, const BookingTerms& terms) {
  BatchOutcome out;
  const ledger::OrderRecord& order = *batch.order;
  std::vector<std::string> legs;
  try {
    legs = orders::order_legs(order.InstrumentID);
  } catch (const std::exception&) {
    // No position of such an id can be computed: none is refreshed.
    out.notes.push_back("委托" + order.order_id + "的合约" + order.InstrumentID +
                        "不是两腿组合,其成交未记入持仓");
    return out;
  }
  if (batch.order_legs_refreshed) {
    add_symbol(out.legs_symbols, order.InstrumentID);
    for (const std::string& id : legs) add_symbol(out.legs_symbols, id);
  } else {
    for (const TradeRecord& t : batch.trades) add_symbol(out.legs_symbols, t.InstrumentID);
  }
  const bool spread = legs.size() == 2;

  // The price each leg closes at: its last trade's in the batch; the direction leg two closes
  // in: its first trade's.
  double price[2] = {0.0, 0.0};
  char leg2_Direction = '\0';
  for (const TradeRecord& t : batch.trades) {
    if (t.InstrumentID == legs[0]) price[0] = t.Price;
    if (spread && t.InstrumentID == legs[1]) {
      price[1] = t.Price;
      if (leg2_Direction == '\0') leg2_Direction = t.Direction;
    }
  }

  NewCombination opened;
  bool opened_legs = false;
  for (const TradeRecord& t : batch.trades) {
    const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(t.InstrumentID);
    if (!ins) {
      out.notes.push_back("成交" + t.trade_id + "的合约" + t.InstrumentID +
                          "无合约信息,未记入持仓");
      continue;
    }
    const int LegID = spread && t.InstrumentID == legs[1] ? 1 : 0;
    if (t.OffsetFlag == ctp::THOST_FTDC_OF_Open) {
      const double option_margin =
          ins->is_option() && t.Direction != ctp::THOST_FTDC_D_Buy ? terms.option_margin(t) : 0.0;
      if (t.TradeType != ctp::THOST_FTDC_TRDT_CombinationDerived || !spread) {
        const bool free = batch.derived_opens_free &&
                          t.TradeType == ctp::THOST_FTDC_TRDT_CombinationDerived;
        open_fill(books.PositionDetailDict, t, *ins, terms.position(t.InstrumentID), option_margin,
                  free);
        continue;
      }
      opened_legs = true;
      OpenedLeg leg = open_leg_fill(books.PositionDetailDict, books.PositionCombineDetailDict, t,
                                    *ins, terms.position(t.InstrumentID), option_margin,
                                    batch.ComTradeID, order.InstrumentID, LegID);
      opened.sum[LegID].Margin += leg.margin.Margin;
      opened.sum[LegID].ExchMargin += leg.margin.ExchMargin;
      opened.keys[LegID].push_back(leg.mk_combin);
      continue;
    }
    ReleaseTerms release{[&](const std::string& id) { return books.ProductPropertyDict.find(id); },
                         terms.margins, t.ExchangeID == "CZCE", batch.close_clears_leg_margin,
                         batch.TradingDay};
    if (t.TradeType != ctp::THOST_FTDC_TRDT_CombinationDerived || !spread) {
      CloseOutcome closed =
          close_fill(books.PositionDetailDict, books.PositionCombineDetailDict,
                     books.ProductPropertyDict, t, *ins, batch.TradingDay,
                     {.settle = batch.settle_closes,
                      .clear_leg_margin = batch.close_clears_leg_margin});
      ReleaseOutcome released = release_legs(
          books.PositionDetailDict, books.PositionCombineDetailDict, closed.ComTradeIDs, release);
      note_unmatched(out, t, closed.unmatched, closed.uncombined, "");
      for (std::string& s : closed.skipped) out.notes.push_back(std::move(s));
      for (std::string& s : released.skipped) out.notes.push_back(std::move(s));
      for (const std::string& id : released.legs_symbols) add_symbol(out.legs_symbols, id);
      continue;
    }
    // A combination order closes from its trades on leg one; those on leg two ride along.
    if (LegID == 1) continue;
    const ledger::InstrumentRecord* ins_two = books.ProductPropertyDict.find(legs[1]);
    if (!ins_two) {
      out.notes.push_back("成交" + t.trade_id + "的第二腿" + legs[1] + "无合约信息,未记入持仓");
      continue;
    }
    const ClosingLeg leg_two = leg2_Direction != '\0'
                                   ? ClosingLeg{ins_two, leg2_Direction, price[1]}
                                   : leg_two_unbatched(books, order, t, ins_two);
    ComboClose close{&t,      order.InstrumentID, {ins, t.Direction, price[0]},
                     leg_two, batch.TradingDay,   batch.rebalance_each_leg,
                     batch.settle_closes};
    ComboCloseOutcome closed =
        close_combination(books.PositionDetailDict, books.PositionCombineDetailDict,
                          books.ProductPropertyDict, close, release);
    note_unmatched(out, t, closed.unmatched_leg_one, closed.uncombined_leg_one, "在" + legs[0]);
    note_unmatched(out, t, closed.unmatched_leg_two, closed.uncombined_leg_two, "在" + legs[1]);
    for (std::string& s : closed.skipped) out.notes.push_back(std::move(s));
    for (const std::string& id : closed.legs_symbols) add_symbol(out.legs_symbols, id);
  }
  if (opened_legs) {
    // The lots the batch traded on each leg (the same on both).
    int lots = 0;
    for (const TradeRecord& t : batch.trades)
      if (t.InstrumentID == legs[0]) lots += t.Volume;
    place_combination_margin(books.PositionCombineDetailDict, opened, lots);
  }
  return out;
}

}  // namespace

BatchOutcome book_batch(ledger::Ledger& books, const Batch& batch, const BookingTerms& terms) {
  // An opening only adds records, and reads nothing that can fail: only a close keeps the books
  // to put back.
  if (std::all_of(batch.trades.begin(), batch.trades.end(), [](const TradeRecord& t) {
        return t.OffsetFlag == ctp::THOST_FTDC_OF_Open;
      }))
    return book_each(books, batch, terms);
  // The detail book keeps what the booking replaces (shares, no copies); the combination
  // details, few, are copied whole.
  const ledger::CombineDetailBook combine_details = books.PositionCombineDetailDict;
  books.PositionDetailDict.keep_undo();
  try {
    BatchOutcome out = book_each(books, batch, terms);
    books.PositionDetailDict.keep();
    return out;
  } catch (...) {
    books.PositionDetailDict.undo();
    books.PositionCombineDetailDict = combine_details;
    throw;
  }
}

}  // namespace velmora::korvane::trader::fills
