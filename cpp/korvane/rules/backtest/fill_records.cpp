/*
 * Builds the order record and the trade record of one backtest fill from the same BacktestOrder,
 * price and numbers. The caller advances the counters with count_order, takes numbers_of once, and
 * passes that result to both filled_order and fill_trade, so the two records share an OrderSysID.
 * Both builders compute their key last, from the fields already filled in.
 */
#include "korvane/rules/backtest/fill_records.h"

#include <cstdio>

#include "ctp/constants.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/order_words.h"

namespace velmora::korvane::backtest {

namespace {

char direction_of(const entry::OrderTicket& t) {
  return t.is_buy() ? ctp::THOST_FTDC_D_Buy : ctp::THOST_FTDC_D_Sell;
}

// TradeDate and TradeTime of a moment, as a trade record writes them.
std::string trade_date(const core::DateTime::Parts& at) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", at.year, at.month, at.day);
  return buf;
}

std::string trade_time(const core::DateTime::Parts& at) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", at.hour, at.minute, at.second);
  return buf;
}

}  // namespace

void count_order(OrderCounters& counters) {
  // Counting comes before numbering: from fresh counters the first order gets OrderRef "1",
  // TradeID "1" and OrderSysID "1_1".
  ++counters.OrderRef;
  ++counters.nRequestID;
}

OrderNumbers numbers_of(const OrderCounters& counters) {
  OrderNumbers n;
  n.OrderRef = std::to_string(counters.OrderRef);
  n.TradeID = std::to_string(counters.nRequestID);
  n.OrderSysID = n.OrderRef + "_" + n.TradeID;
  return n;
}

ledger::OrderRecord filled_order(const BacktestOrder& order, double price,
                                 const OrderNumbers& numbers) {
  const entry::OrderTicket& t = order.ticket;
  ledger::OrderRecord o;
  o.LimitPrice = price;
  o.InstrumentID = t.InstrumentID;
  o.VolumeTotalOriginal = o.VolumeTraded = t.Volume;
  o.VolumeTotal = 0;
  o.OrderSysID = numbers.OrderSysID;
  o.OrderStatus = ctp::THOST_FTDC_OST_AllTraded;
  o.ExchangeID = t.ExchangeID;
  o.OrderRef = numbers.OrderRef;
  // Creates the order's fill part, which then holds the price beside LimitPrice.
  o.fill.emplace().trade_price = price;
  o.TradingDay = order.TradingDay;
  o.Direction = direction_of(t);
  // An unknown offset word leaves the flag as the record was made, whereas fill_trade books the
  // same word as a close.
  if (std::optional<char> code = ledger::offset_code(t.Offset)) o.CombOffsetFlag = *code;
  // The key contains OrderRef, so it has to be built after that field is set.
  o.order_id = ledger::order_key(o);
  return o;
}

ledger::TradeRecord fill_trade(const BacktestOrder& order, double price,
                               const OrderNumbers& numbers) {
  const entry::OrderTicket& t = order.ticket;
  ledger::TradeRecord tr;
  tr.InstrumentID = t.InstrumentID;
  tr.Price = price;
  tr.Volume = t.Volume;
  tr.Direction = direction_of(t);
  tr.TradeID = numbers.TradeID;
  tr.OffsetFlag = ledger::offset_code(t.Offset).value_or(ctp::THOST_FTDC_OF_Close);
  tr.OrderSysID = numbers.OrderSysID;
  tr.ExchangeID = t.ExchangeID;
  tr.TradingDay = order.TradingDay;
  // The date and time come from the signal quote's own moment, while TradingDay is copied
  // separately and may name another day.
  const core::DateTime::Parts at = order.ctp_datetime.parts();
  tr.TradeDate = trade_date(at);
  tr.TradeTime = trade_time(at);
  // Built from the exchange, OrderSysID and TradeID set above; moving it earlier would give a key
  // with blank parts.
  tr.trade_id = ledger::trade_key(tr);
  return tr;
}

}  // namespace velmora::korvane::backtest
