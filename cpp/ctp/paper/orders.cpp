// Order insert and cancel: checks, order returns through their statuses,
// matching against the current quote, trade returns.
#include <cmath>

#include "ctp/constants.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/lot_rules.h"
#include "ctp/paper/request_begin.h"

namespace velmora::ctp::paper {

namespace {

// Takes the first character of a combined flag, the one for the first leg. An empty flag gives
// '\0', which check_order() refuses as an offset; trade_for() reads the hedge flag the same way.
char offset_of(const std::string& comb) { return comb.empty() ? '\0' : comb[0]; }

// Copies what the client sent and nothing the exchange decides: front and session, times, statuses
// and the system id are left for ReqOrderInsert(). VolumeTotal is the volume still open; it starts
// at the original volume and trade_on() counts it down.
CThostFtdcOrderField order_from(const CThostFtdcInputOrderField& in) {
  CThostFtdcOrderField o;
  o.BrokerID = in.BrokerID;
  o.BusinessUnit = in.BusinessUnit;
  o.ClientID = in.ClientID;
  o.CombHedgeFlag = in.CombHedgeFlag;
  o.CombOffsetFlag = in.CombOffsetFlag;
  o.ContingentCondition = in.ContingentCondition;
  o.Direction = in.Direction;
  o.ExchangeID = in.ExchangeID;
  o.ExchangeInstID = in.InstrumentID;
  o.ForceCloseReason = in.ForceCloseReason;
  o.GTDDate = in.GTDDate;
  o.InstrumentID = in.InstrumentID;
  o.InvestUnitID = in.InvestUnitID;
  o.InvestorID = in.InvestorID;
  o.IsAutoSuspend = in.IsAutoSuspend;
  o.IsSwapOrder = in.IsSwapOrder;
  o.LimitPrice = in.LimitPrice;
  o.MinVolume = in.MinVolume;
  o.OrderMemo = in.OrderMemo;
  o.OrderPriceType = in.OrderPriceType;
  o.OrderRef = in.OrderRef;
  o.RequestID = in.RequestID;
  o.StopPrice = in.StopPrice;
  o.TimeCondition = in.TimeCondition;
  o.UserForceClose = in.UserForceClose;
  o.UserID = in.UserID;
  o.VolumeCondition = in.VolumeCondition;
  o.VolumeTotal = in.VolumeTotalOriginal;
  o.VolumeTotalOriginal = in.VolumeTotalOriginal;
  return o;
}

// Builds the record for OnErrRtnOrderAction; the caller adds date, time and status message. Only a
// refused action needs it, since a successful cancel is told by an order return.
CThostFtdcOrderActionField action_from(const CThostFtdcInputOrderActionField& in) {
  CThostFtdcOrderActionField a;
  a.ActionFlag = in.ActionFlag;
  a.BrokerID = in.BrokerID;
  a.ExchangeID = in.ExchangeID;
  a.FrontID = in.FrontID;
  a.InstrumentID = in.InstrumentID;
  a.InvestUnitID = in.InvestUnitID;
  a.InvestorID = in.InvestorID;
  a.LimitPrice = in.LimitPrice;
  a.OrderActionRef = in.OrderActionRef;
  a.OrderMemo = in.OrderMemo;
  a.OrderRef = in.OrderRef;
  a.OrderSysID = in.OrderSysID;
  a.RequestID = in.RequestID;
  a.SessionID = in.SessionID;
  a.UserID = in.UserID;
  a.VolumeChange = in.VolumeChange;
  return a;
}

}  // namespace

// A refused order gets both OnRspOrderInsert and OnErrRtnOrderInsert and is not added to the
// account; the result is 0 even then, as the refusal travels by callback. An accepted order is
// pushed as submitted, pushed again as queueing under its system id, and only then matched, so
// both returns go out before those of a fill.
int Exchange::ReqOrderInsert(int conn, const CThostFtdcInputOrderField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqOrderInsert");
  CThostFtdcInputOrderField in = req;
  in.RequestID = nRequestID;
  // A test's directive goes to the next order that reaches the exchange: a
  // refusal uses it up; a fill waits for an order that passes the checks.
  std::optional<OrderDirective> directive;
  // Copied, not popped: the branches below take it off the queue once it is really used.
  if (s->logged_in && !directives_.empty()) directive = directives_.front();
  std::optional<CThostFtdcRspInfoField> refusal;
  Account* a = s->logged_in ? &accounts_.at(s->UserID) : nullptr;
  if (!a) {
    refusal = err_not_logged_in();
  } else if (directive && directive->kind == OrderDirective::reject) {
    refusal = rsp_info(directive->ErrorID, directive->ErrorMsg);
    directives_.pop_front();
  } else {
    // An empty reference becomes the next number after the largest seen: "42" when that is 41.
    // This comes before check_order(), so the duplicate test and the replies work with the final
    // reference.
    if (in.OrderRef.empty()) in.OrderRef = std::to_string(a->max_order_ref + 1);
    refusal = check_order(*a, *s, in);
    // A spread order fills only on its legs' quotes: a directed fill waits for the next order on a
    // single instrument.
    if (!refusal && directive) {
      if (is_spread(instrument(in.InstrumentID)))
        directive.reset();
      else
        directives_.pop_front();
    }
  }
  if (refusal) {
    replies.push_back(rsp(&Spi::OnRspOrderInsert, std::optional(in), refusal, nRequestID, true));
    replies.push_back(err_rtn(&Spi::OnErrRtnOrderInsert, in, *refusal));
    send(conn, "ReqOrderInsert", replies);
    return 0;
  }
  // Generated references must go past the client's own numbers. std::stoll throws on a reference
  // that does not start with a number or is too large; such an order is still accepted and just
  // leaves the maximum alone.
  try {
    a->max_order_ref = std::max(a->max_order_ref, std::stoll(in.OrderRef));
  } catch (...) {
  }
  CThostFtdcOrderField o = order_from(in);
  o.FrontID = settings_.FrontID;
  o.SessionID = s->SessionID;
  o.TradingDay = o.InsertDate = trading_day_;
  o.InsertTime = o.UpdateTime = now();
  o.SettlementID = 1;
  // One counter numbers orders and trades alike, so an order with number 7 has its first trade at
  // 8 or later.
  o.BrokerOrderSeq = static_cast<int>(++sequence_no_);
  o.SequenceNo = o.BrokerOrderSeq;
  o.OrderStatus = THOST_FTDC_OST_Unknown;
  o.OrderSubmitStatus = THOST_FTDC_OSS_InsertSubmitted;
  o.StatusMsg = "报单已提交";
  o.OrderSource = '0';
  o.OrderType = '0';
  std::size_t index = add_order(*a, o);
  push_order(*a, o);
  // The exchange takes the order into its book.
  CThostFtdcOrderField& booked = a->orders[index];
  // From here on the stored order is the one that changes; o remains the submitted copy without a
  // system id.
  booked.OrderSysID = next_order_sys_id();
  booked.OrderStatus = THOST_FTDC_OST_NoTradeQueueing;
  booked.OrderSubmitStatus = THOST_FTDC_OSS_Accepted;
  booked.StatusMsg = "未成交";
  push_order(*a, booked);
  match(*a, index, directive);
  send(conn, "ReqOrderInsert", replies);
  return 0;
}

// Returns the first refusal that applies, or nullopt: unknown instrument, bad field, used
// reference, then too little money for an opening or too few lots for a close. The field tests
// come first because the last two take a positive volume and a known direction for granted.
std::optional<CThostFtdcRspInfoField> Exchange::check_order(const Account& a,
                                                            const TraderSession& s,
                                                            const CThostFtdcInputOrderField& in) {
  const auto* info = instrument(in.InstrumentID);
  if (!info) return err_no_instrument();
  char offset = offset_of(in.CombOffsetFlag);
  bool limit = in.OrderPriceType == THOST_FTDC_OPT_LimitPrice;
  // A spread's price is the difference of its legs' prices: any number, 0 and below included.
  bool priced = is_spread(info) ? std::isfinite(in.LimitPrice) : in.LimitPrice > 0;
  const auto legs = traded_legs(*info, in.Direction);
  // No legs means a spread whose id could not be split in two. The price counts only for a limit
  // order; a market order may carry any LimitPrice.
  if (in.VolumeTotalOriginal <= 0 || offset == '\0' || legs.empty() ||
      (in.Direction != THOST_FTDC_D_Buy && in.Direction != THOST_FTDC_D_Sell) ||
      (!limit && in.OrderPriceType != THOST_FTDC_OPT_AnyPrice) || (limit && !priced))
    return err_bad_field();
  // A reference is unique per front and session, so another session may use the same one again.
  if (a.order_refs.count({settings_.FrontID, s.SessionID, in.OrderRef}))
    return err_duplicate_order();
  if (offset == THOST_FTDC_OF_Open) {
    // The whole volume must be affordable at the start, even if the order later fills in parts.
    // Needing exactly what is available passes.
    const OrderCost need = opening_cost(a, in.InstrumentID, in.Direction, in.OrderPriceType,
                                        in.LimitPrice, in.VolumeTotalOriginal);
    if (need.total() > funds(a).Available) return err_no_funds();
  } else {
    // A close takes lots of the other side: selling to close needs lots that were bought. A spread
    // needs the full volume on each leg, so closing 5 with 5 lots on one leg and 4 on the other is
    // refused.
    for (const auto& [leg, side] : legs)
      if (closable(a, leg, opposite(side), offset) < in.VolumeTotalOriginal)
        return err_close_too_much();
  }
  return std::nullopt;
}

// Fills what the test asked for, or what the current quote's levels allow;
// an immediate-or-cancel order gives up the rest.
void Exchange::match(Account& a, std::size_t index, std::optional<OrderDirective> directive) {
  CThostFtdcOrderField& o = a.orders[index];
  if (directive) {
    double price = directive->price;
    // NaN stands for a directive without a price: a limit order then fills at its own limit, a
    // market order at the reference price. A given price is used as it is, without a test against
    // the limit.
    if (std::isnan(price))
      price = o.OrderPriceType == THOST_FTDC_OPT_LimitPrice ? o.LimitPrice
                                                            : reference_price(o.InstrumentID);
    // A partial fill is held between 0 and the open volume: 7 asked for on an order of 5 fills 5,
    // and -1 fills nothing.
    int volume = directive->kind == OrderDirective::fill
                     ? o.VolumeTotal
                     : std::min(std::max(directive->volume, 0), o.VolumeTotal);
    if (volume > 0) fill(a, index, volume, price);
  } else {
    match_book(a, index);
  }
  CThostFtdcOrderField& after = a.orders[index];
  // With another time condition the rest stays open, and match_resting() tries it again on later
  // ticks.
  if (after.VolumeTotal > 0 && after.TimeCondition == THOST_FTDC_TC_IOC) cancel(a, index);
}

void Exchange::match_book(Account& a, std::size_t index) {
  if (is_spread(instrument(a.orders[index].InstrumentID))) {
    match_spread(a, index);
    return;
  }
  auto it = books_.find(a.orders[index].InstrumentID);
  // Without a book the order simply rests until publish() creates one for the instrument.
  if (it == books_.end()) return;
  Book& b = it->second;
  const CThostFtdcOrderField& o = a.orders[index];
  bool buy = o.Direction == THOST_FTDC_D_Buy;
  bool any_price = o.OrderPriceType == THOST_FTDC_OPT_AnyPrice;
  // A buy takes from the asks, a sell from the bids. The pointers lead into the stored book, so
  // volume taken below is gone for the next order until a new tick rewrites the levels.
  double* price = buy ? b.ask : b.bid;
  int* volume = buy ? b.ask_volume : b.bid_volume;
  auto acceptable = [&](int lv) {
    if (volume[lv] <= 0) return false;
    if (any_price) return true;
    return buy ? price[lv] <= o.LimitPrice : price[lv] >= o.LimitPrice;
  };
  // All or nothing, counted before any lot is taken: an order for 10 that finds 4 and 5 lots at
  // acceptable prices has only 9 and trades none. match() then cancels it if it is also
  // immediate-or-cancel; otherwise it keeps waiting.
  if (o.VolumeCondition == THOST_FTDC_VC_CV) {
    int available = 0;
    for (int lv = 0; lv < 5; ++lv)
      if (acceptable(lv)) available += volume[lv];
    if (available < o.VolumeTotal) return;
  }
  // Each level gives a trade of its own at that level's price. A buy of 5 with limit 101 against
  // asks of 3 at 100 and 4 at 101 trades 3 at 100 and 2 at 101, leaving 2 lots there.
  for (int lv = 0; lv < 5 && a.orders[index].VolumeTotal > 0; ++lv) {
    if (!acceptable(lv)) continue;
    int q = std::min(volume[lv], a.orders[index].VolumeTotal);
    volume[lv] -= q;
    fill(a, index, q, price[lv]);
  }
}

// A tick of an instrument meets the resting orders on it and on the spreads it is a leg of.
void Exchange::match_resting(const std::string& instrument_id) {
  // Accounts are served in the order of accounts_ and share one book, so lots taken for one
  // account are gone for the next, whichever order was entered first.
  for (auto& [user, a] : accounts_)
    each_live(a, [&](std::size_t i) {
      const CThostFtdcOrderField& o = a.orders[i];
      // ReqOrderInsert() gives the system id when it books the order, so an order without one is
      // not ready to be matched.
      if (!order_alive(o) || o.OrderSysID.empty()) return;
      bool meets = o.InstrumentID == instrument_id;
      const auto* info = instrument(o.InstrumentID);
      if (!meets && is_spread(info))
        for (const auto& [leg, side] : traded_legs(*info, o.Direction))
          meets = meets || leg == instrument_id;
      if (meets) match_book(a, i);
    });
}

// Keeps traded plus open volume constant: an order of 5 that fills 3 has 2 open and is part
// traded, and 2 more make it all traded. The volume must not exceed VolumeTotal; match() and
// match_book() cap it before they call fill().
void Exchange::trade_on(CThostFtdcOrderField& o, int volume) {
  o.VolumeTraded += volume;
  o.VolumeTotal -= volume;
  o.OrderStatus = o.VolumeTotal == 0 ? THOST_FTDC_OST_AllTraded : THOST_FTDC_OST_PartTradedQueueing;
  o.StatusMsg = o.VolumeTotal == 0 ? "全部成交" : "部分成交";
  o.UpdateTime = now();
}

// Uses up a sequence number and a trade id with each call, so it must run just once per trade.
CThostFtdcTradeField Exchange::trade_for(const CThostFtdcOrderField& o, int volume, double price) {
  CThostFtdcTradeField t;
  t.BrokerID = o.BrokerID;
  t.BrokerOrderSeq = o.BrokerOrderSeq;
  t.BusinessUnit = o.BusinessUnit;
  t.ClientID = o.ClientID;
  t.Direction = o.Direction;
  t.ExchangeID = o.ExchangeID;
  t.ExchangeInstID = o.ExchangeInstID;
  t.HedgeFlag = offset_of(o.CombHedgeFlag);
  t.InstrumentID = o.InstrumentID;
  t.InvestUnitID = o.InvestUnitID;
  t.InvestorID = o.InvestorID;
  t.OffsetFlag = offset_of(o.CombOffsetFlag);
  t.OrderRef = o.OrderRef;
  t.OrderSysID = o.OrderSysID;
  t.Price = price;
  t.PriceSource = '0';
  t.SequenceNo = static_cast<int>(++sequence_no_);
  t.SettlementID = 1;
  t.TradeDate = trading_day_;
  t.TradeID = next_trade_id();
  t.TradeSource = '0';
  t.TradeTime = now();
  t.TradeType = THOST_FTDC_TRDT_Common;
  t.TradingDay = trading_day_;
  t.TradingRole = '1';
  t.UserID = o.UserID;
  t.Volume = volume;
  return t;
}

// The order's volumes change first, then the trade is booked and stored, and only then are the
// returns pushed, the order's before the trade's. A client that queries after a return thus finds
// the trade already in the books.
void Exchange::fill(Account& a, std::size_t index, int volume, double price) {
  trade_on(a.orders[index], volume);
  const CThostFtdcTradeField t = trade_for(a.orders[index], volume, price);
  book_trade(a, t);
  a.trades.push_back(t);
  push_order(a, a.orders[index]);
  push_trade(a, t);
}

// Does not test the order's state, so callers must: ReqOrderAction() checks that it is alive and
// match() that volume is left. Both volumes stay as they are, which lets the return show how much
// had traded.
void Exchange::cancel(Account& a, std::size_t index) {
  CThostFtdcOrderField& o = a.orders[index];
  o.OrderStatus = THOST_FTDC_OST_Canceled;
  o.StatusMsg = "已撤单";
  o.CancelTime = o.UpdateTime = now();
  push_order(a, o);
}

int Exchange::ReqOrderAction(int conn, const CThostFtdcInputOrderActionField& req,
                             int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqOrderAction");
  CThostFtdcInputOrderActionField in = req;
  in.RequestID = nRequestID;
  std::optional<CThostFtdcRspInfoField> refusal;
  Account* a = s->logged_in ? &accounts_.at(s->UserID) : nullptr;
  std::optional<std::size_t> found;
  if (!a) {
    refusal = err_not_logged_in();
  } else {
    // The first order that fits wins. It is named either by front, session and reference together
    // or by its system id; an empty field must not count as a match, since an order may have none
    // either.
    for (std::size_t i = 0; i < a->orders.size() && !found; ++i) {
      const auto& o = a->orders[i];
      bool by_ref = !in.OrderRef.empty() && o.FrontID == in.FrontID &&
                    o.SessionID == in.SessionID && o.OrderRef == in.OrderRef;
      // System ids are compared within the exchange if the request names one, otherwise the id
      // alone decides.
      bool by_sys = !in.OrderSysID.empty() && o.OrderSysID == in.OrderSysID &&
                    (in.ExchangeID.empty() || o.ExchangeID == in.ExchangeID);
      if (by_ref || by_sys) found = i;
    }
    if (!found)
      refusal = err_order_not_found();
    else if (!order_alive(a->orders[*found]))
      refusal = err_order_finished();
  }
  if (refusal) {
    CThostFtdcOrderActionField action = action_from(in);
    action.ActionDate = trading_day_;
    action.ActionTime = now();
    action.StatusMsg = refusal->ErrorMsg;
    replies.push_back(rsp(&Spi::OnRspOrderAction, std::optional(in), refusal, nRequestID, true));
    replies.push_back(err_rtn(&Spi::OnErrRtnOrderAction, action, *refusal));
    send(conn, "ReqOrderAction", replies);
    return 0;
  }
  // Success adds no reply here: the canceled order return that cancel() pushes is the answer.
  cancel(*a, *found);
  send(conn, "ReqOrderAction", replies);
  return 0;
}

// Stores the tick, rewrites the book, matches resting orders and then delivers the tick, all under
// mu_, so no request that takes this lock sees a half-written book. Subscribers get the tick as
// published, with the volumes it had before the matching took any.
void Exchange::publish(const CThostFtdcDepthMarketDataField& tick) {
  std::lock_guard lock(mu_);
  CThostFtdcDepthMarketDataField q = tick;
  if (q.TradingDay.empty()) q.TradingDay = trading_day_;
  if (q.ActionDay.empty()) q.ActionDay = trading_day_;
  // A tick without a time leaves the exchange's clock where it was.
  if (!q.UpdateTime.empty()) clock_ = q.UpdateTime;
  quotes_[q.InstrumentID] = q;
  Book& b = books_[q.InstrumentID];
  const double ask[5] = {q.AskPrice1, q.AskPrice2, q.AskPrice3, q.AskPrice4, q.AskPrice5};
  const double bid[5] = {q.BidPrice1, q.BidPrice2, q.BidPrice3, q.BidPrice4, q.BidPrice5};
  const int ask_volume[5] = {q.AskVolume1, q.AskVolume2, q.AskVolume3, q.AskVolume4, q.AskVolume5};
  const int bid_volume[5] = {q.BidVolume1, q.BidVolume2, q.BidVolume3, q.BidVolume4, q.BidVolume5};
  for (int lv = 0; lv < 5; ++lv) {
    b.ask[lv] = ask[lv];
    b.bid[lv] = bid[lv];
    // A level whose price is NaN or infinite gets volume 0, which keeps even a market order from
    // trading there.
    b.ask_volume[lv] = std::isfinite(ask[lv]) ? ask_volume[lv] : 0;
    b.bid_volume[lv] = std::isfinite(bid[lv]) ? bid_volume[lv] : 0;
  }
  match_resting(q.InstrumentID);
  for (auto& [conn, s] : md_sessions_)
    if (s.logged_in && s.subscribed.count(q.InstrumentID))
      s.client->deliver(conn, rtn(&CThostFtdcMdSpi::OnRtnDepthMarketData, q));
}

}  // namespace velmora::ctp::paper
