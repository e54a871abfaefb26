/*
 * Moves lots of one open trade between its plain detail and its combined detail, carrying margin
 * in proportion to the lots. Forming a combination looks up or creates the target detail, moves
 * the lots, then records them in a combination row. Undoing one finds the trade again from that
 * row and moves the lots back, while the row itself is reduced separately.
 */
#include "ctp/paper/comb_lots.h"

#include <algorithm>
#include <utility>

#include "ctp/constants.h"

namespace velmora::ctp::paper {

const Detail* find_detail(const std::vector<Detail>& details, const Detail& d, char TradeType) {
  for (const auto& x : details)
    if (x.InstrumentID == d.InstrumentID && x.OpenDate == d.OpenDate &&
        x.Direction == d.Direction && x.TradeID == d.TradeID && x.TradeType == TradeType)
      return &x;
  return nullptr;
}

Detail* find_detail(std::vector<Detail>& details, const Detail& d, char TradeType) {
  return const_cast<Detail*>(find_detail(std::as_const(details), d, TradeType));
}

// `d` must not be an element of `details`: the append can move the storage, and the final lookups
// still read `d`.
std::pair<Detail*, Detail*> detail_pair(std::vector<Detail>& details, const Detail& d, char from,
                                        char to) {
  if (!find_detail(details, d, to)) {
    // The new detail is the same open trade: it keeps the trade's prices, exchange and rates,
    // which a key made from a combination detail (trade_of) does not carry.
    const Detail* source = find_detail(std::as_const(details), d, from);
    Detail fresh = source ? *source : d;
    fresh.TradeType = to;
    // TimeFirstVolume stays on the source detail; copying it would make a time-first close count
    // the same lots twice.
    fresh.Volume = fresh.TimeFirstVolume = 0;
    fresh.Margin = fresh.ExchMargin = 0.0;
    fresh.CloseVolume = 0;
    fresh.CloseAmount = 0.0;
    fresh.CloseProfitByDate = fresh.CloseProfitByTrade = 0.0;
    fresh.PositionProfitByDate = fresh.PositionProfitByTrade = 0.0;
    details.push_back(fresh);  // may move the vector's storage: look both up afterwards
  }
  return {find_detail(details, d, from), find_detail(details, d, to)};
}

namespace {

// Takes q of `lots` with their share of the two margins; the shares taken.
std::pair<double, double> take_share(double& margin, double& exch, int& lots, int q) {
  // Both shares use the lot count before it drops, so `lots` must not be zero. Taking 1 of 3 lots
  // with margin 9000 takes 3000 and leaves 6000 on 2.
  const double m = margin * q / lots;
  const double e = exch * q / lots;
  margin -= m;
  exch -= e;
  lots -= q;
  return {m, e};
}

}  // namespace

std::pair<double, double> take_lots(Detail& d, int q) {
  return take_share(d.Margin, d.ExchMargin, d.Volume, q);
}

std::pair<double, double> move_lots(Detail& from, Detail& to, int q) {
  const auto [margin, exch] = take_lots(from, q);
  to.Margin += margin;
  to.ExchMargin += exch;
  to.Volume += q;
  return {margin, exch};
}

void take_combined(Combined& c, int q) { take_share(c.Margin, c.ExchMargin, c.TotalAmt, q); }

// A leg filled from several trades gets one row per trade, all under the same ComTradeID.
Combined combination_row(const Detail& d, const std::string& ComTradeID,
                         const std::string& CombInstrumentID, int LegID, int q,
                         const std::string& trading_day) {
  Combined c;
  c.BrokerID = d.BrokerID;
  c.ComTradeID = ComTradeID;
  c.CombInstrumentID = CombInstrumentID;
  c.Direction = d.Direction;
  c.ExchangeID = d.ExchangeID;
  c.HedgeFlag = d.HedgeFlag;
  c.InstrumentID = d.InstrumentID;
  c.InvestorID = d.InvestorID;
  c.LegID = LegID;
  c.LegMultiple = 1;
  c.OpenDate = d.OpenDate;
  c.SettlementID = 1;
  c.TotalAmt = q;
  c.TradeID = d.TradeID;
  c.TradingDay = trading_day;
  return c;
}

// Rows with no lots left still count, so their ids are not reused. Ids that don't parse are
// skipped: "7", "x" and "12" give "13", and no rows give "1".
std::string next_com_trade_id(const std::vector<Combined>& combined) {
  long long top = 0;
  for (const auto& c : combined) {
    try {
      top = std::max(top, std::stoll(c.ComTradeID));
    } catch (...) {
    }
  }
  return std::to_string(top + 1);
}

Detail trade_of(const Combined& c) {
  Detail key;
  key.InstrumentID = c.InstrumentID;
  key.OpenDate = c.OpenDate;
  key.Direction = c.Direction;
  key.TradeID = c.TradeID;
  return key;
}

void release_lots(std::vector<Detail>& details, const Combined& c, int q) {
  auto [from, into] =
      detail_pair(details, trade_of(c), THOST_FTDC_TRDT_CombinationDerived, THOST_FTDC_TRDT_Common);
  // The volume test also keeps take_share from dividing by zero.
  if (from && from->Volume > 0) move_lots(*from, *into, std::min(q, from->Volume));
}

}  // namespace velmora::ctp::paper
