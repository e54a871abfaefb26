// Query answers, from the exchange's own books.
#include "ctp/constants.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/rate_lookup.h"
#include "ctp/paper/request_begin.h"

namespace velmora::ctp::paper {

namespace {

// An empty filter field selects everything.
bool matches(const std::string& filter, const std::string& value) {
  // A filter that is set must equal the whole value; there is no prefix match, so a product id in
  // the instrument field does not select its contracts.
  return filter.empty() || filter == value;
}

// Shared by the four rate queries, whose maps differ only in the record type. An empty instrument
// gives every stored rate, a named one at most the single rate that rate_for() finds, and none
// leaves the answer empty.
template <class Map>
auto rate_answer(const Map& rates, const std::string& instrument,
                 const CThostFtdcInstrumentField* info, const std::string& broker,
                 const std::string& investor) {
  std::vector<typename Map::mapped_type> out;
  if (instrument.empty()) {
    for (const auto& [id, r] : rates) out.push_back(r);
  } else if (auto* r = rate_for(rates, instrument, info)) {
    out.push_back(*r);
  }
  // The stored rates are common to all accounts. The copies get the asking account's broker and
  // investor, so the maps stay unchanged.
  for (auto& r : out) {
    r.BrokerID = broker;
    r.InvestorID = investor;
  }
  return out;
}

}  // namespace

// The filters are combined, so an instrument must pass each one that is set. The request's outcome
// comes by callback, and the 0 returned here only says that it was taken.
int Exchange::ReqQryInstrument(int conn, const CThostFtdcQryInstrumentField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryInstrument");
  VELMORA_REQUIRE_LOGIN("ReqQryInstrument", CThostFtdcInstrumentField, &Spi::OnRspQryInstrument);
  (void)a;
  std::vector<CThostFtdcInstrumentField> out;
  // Walks the separate order list so that answers come in its sequence. Each id in it must also be
  // in instruments_, since at() throws on a missing one.
  for (const auto& id : instrument_order_) {
    const auto& i = instruments_.at(id);
    if (matches(req.InstrumentID, i.InstrumentID) && matches(req.ExchangeID, i.ExchangeID) &&
        matches(req.ProductID, i.ProductID) && matches(req.ExchangeInstID, i.ExchangeInstID))
      out.push_back(i);
  }
  answer_all(replies, &Spi::OnRspQryInstrument, out, nRequestID);
  send(conn, "ReqQryInstrument", replies);
  return 0;
}

int Exchange::ReqQryClassifiedInstrument(int conn,
                                         const CThostFtdcQryClassifiedInstrumentField& req,
                                         int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryClassifiedInstrument");
  VELMORA_REQUIRE_LOGIN("ReqQryClassifiedInstrument", CThostFtdcInstrumentField,
                        &Spi::OnRspQryClassifiedInstrument);
  (void)a;
  // Class "0" (or none) is every class; "1" futures, "2" options, "3" combinations.
  char product_class = (req.ClassType == '\0' || req.ClassType == '0') ? '\0' : req.ClassType;
  std::vector<CThostFtdcInstrumentField> out;
  for (const auto& id : instrument_order_) {
    const auto& i = instruments_.at(id);
    if (matches(req.InstrumentID, i.InstrumentID) && matches(req.ExchangeID, i.ExchangeID) &&
        matches(req.ProductID, i.ProductID) &&
        (product_class == '\0' || i.ProductClass == product_class))
      out.push_back(i);
  }
  answer_all(replies, &Spi::OnRspQryClassifiedInstrument, out, nRequestID);
  send(conn, "ReqQryClassifiedInstrument", replies);
  return 0;
}

int Exchange::ReqQryTradingAccount(int conn, const CThostFtdcQryTradingAccountField& req,
                                   int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryTradingAccount");
  VELMORA_REQUIRE_LOGIN("ReqQryTradingAccount", CThostFtdcTradingAccountField,
                        &Spi::OnRspQryTradingAccount);
  (void)req;
  // The answer is one record, worked out by funds() at the time of the query. check_order() tests
  // openings against the same function, so the Available shown is the one an order is measured by.
  answer_all(replies, &Spi::OnRspQryTradingAccount, std::vector{funds(a)}, nRequestID);
  send(conn, "ReqQryTradingAccount", replies);
  return 0;
}

int Exchange::ReqQryInvestorPositionDetail(int conn,
                                           const CThostFtdcQryInvestorPositionDetailField& req,
                                           int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryInvestorPositionDetail");
  VELMORA_REQUIRE_LOGIN("ReqQryInvestorPositionDetail", CThostFtdcInvestorPositionDetailField,
                        &Spi::OnRspQryInvestorPositionDetail);
  std::vector<CThostFtdcInvestorPositionDetailField> out;
  // Each detail is copied on purpose: the mark and the profits below are worked out for the answer
  // and must not get into the account's books.
  for (auto d : a.details) {
    if (!matches(req.InstrumentID, d.InstrumentID) || !matches(req.ExchangeID, d.ExchangeID))
      continue;
    double mark = mark_price(d);
    auto* info = instrument(d.InstrumentID);
    // A detail whose instrument is not listed is valued with a multiplier of 1.
    double mult = info ? info->VolumeMultiple : 1;
    double sign = d.Direction == THOST_FTDC_D_Buy ? 1.0 : -1.0;
    d.SettlementPrice = mark;
    // Profit since the opening. Two lots bought at 100 with a multiplier of 10 and a mark of 110
    // give 10 * 10 * 2 = 200; the same lots sold give -200.
    d.PositionProfitByTrade = (mark - d.OpenPrice) * mult * d.Volume * sign;
    // Profit of this day only: a lot opened today counts from its open price, an earlier one from
    // the last settlement price. With the numbers above and a last settlement of 105, an earlier
    // lot pair gives 5 * 10 * 2 = 100.
    d.PositionProfitByDate =
        (mark - (is_today(d) ? d.OpenPrice : d.LastSettlementPrice)) * mult * d.Volume * sign;
    out.push_back(d);
  }
  answer_all(replies, &Spi::OnRspQryInvestorPositionDetail, out, nRequestID);
  send(conn, "ReqQryInvestorPositionDetail", replies);
  return 0;
}

int Exchange::ReqQryInvestorPosition(int conn, const CThostFtdcQryInvestorPositionField& req,
                                     int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryInvestorPosition");
  VELMORA_REQUIRE_LOGIN("ReqQryInvestorPosition", CThostFtdcInvestorPositionField,
                        &Spi::OnRspQryInvestorPosition);
  std::vector<CThostFtdcInvestorPositionField> out;
  // The summed positions are not read from a stored list but come from positions(), and the
  // filters are applied to its result.
  for (const auto& p : positions(a))
    if (matches(req.InstrumentID, p.InstrumentID) && matches(req.ExchangeID, p.ExchangeID))
      out.push_back(p);
  answer_all(replies, &Spi::OnRspQryInvestorPosition, out, nRequestID);
  send(conn, "ReqQryInvestorPosition", replies);
  return 0;
}

int Exchange::ReqQryInvestorPositionCombineDetail(
    int conn, const CThostFtdcQryInvestorPositionCombineDetailField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryInvestorPositionCombineDetail");
  VELMORA_REQUIRE_LOGIN("ReqQryInvestorPositionCombineDetail",
                        CThostFtdcInvestorPositionCombineDetailField,
                        &Spi::OnRspQryInvestorPositionCombineDetail);
  // The instrument filter is compared with the combination's id, so asking for one of its legs by
  // name does not find it.
  std::vector<CThostFtdcInvestorPositionCombineDetailField> out;
  for (const auto& d : a.combine_details)
    if (matches(req.CombInstrumentID, d.CombInstrumentID) && matches(req.ExchangeID, d.ExchangeID))
      out.push_back(d);
  answer_all(replies, &Spi::OnRspQryInvestorPositionCombineDetail, out, nRequestID);
  send(conn, "ReqQryInvestorPositionCombineDetail", replies);
  return 0;
}

int Exchange::ReqQryDepthMarketData(int conn, const CThostFtdcQryDepthMarketDataField& req,
                                    int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryDepthMarketData");
  VELMORA_REQUIRE_LOGIN("ReqQryDepthMarketData", CThostFtdcDepthMarketDataField,
                        &Spi::OnRspQryDepthMarketData);
  (void)a;
  std::vector<CThostFtdcDepthMarketDataField> out;
  // publish() replaces the entry of its instrument with each tick, so the answer has at most one
  // quote per instrument, the latest. An instrument that has no quote stored is left out rather
  // than answered with an empty record.
  for (const auto& [id, q] : quotes_)
    if (matches(req.InstrumentID, id) && matches(req.ExchangeID, q.ExchangeID)) out.push_back(q);
  answer_all(replies, &Spi::OnRspQryDepthMarketData, out, nRequestID);
  send(conn, "ReqQryDepthMarketData", replies);
  return 0;
}

int Exchange::ReqQryOrder(int conn, const CThostFtdcQryOrderField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryOrder");
  VELMORA_REQUIRE_LOGIN("ReqQryOrder", CThostFtdcOrderField, &Spi::OnRspQryOrder);
  std::vector<CThostFtdcOrderField> out;
  // Finished and canceled orders are included, and so are those of the account's other sessions,
  // since nothing here looks at status or session.
  for (const auto& o : a.orders)
    if (matches(req.InstrumentID, o.InstrumentID) && matches(req.ExchangeID, o.ExchangeID) &&
        matches(req.OrderSysID, o.OrderSysID))
      out.push_back(o);
  answer_all(replies, &Spi::OnRspQryOrder, out, nRequestID);
  send(conn, "ReqQryOrder", replies);
  return 0;
}

int Exchange::ReqQryTrade(int conn, const CThostFtdcQryTradeField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryTrade");
  VELMORA_REQUIRE_LOGIN("ReqQryTrade", CThostFtdcTradeField, &Spi::OnRspQryTrade);
  std::vector<CThostFtdcTradeField> out;
  // Trades come in the order in which fill() appended them. An order that filled in parts has one
  // record for each part.
  for (const auto& t : a.trades)
    if (matches(req.InstrumentID, t.InstrumentID) && matches(req.ExchangeID, t.ExchangeID) &&
        matches(req.TradeID, t.TradeID))
      out.push_back(t);
  answer_all(replies, &Spi::OnRspQryTrade, out, nRequestID);
  send(conn, "ReqQryTrade", replies);
  return 0;
}

int Exchange::ReqQryInstrumentMarginRate(int conn,
                                         const CThostFtdcQryInstrumentMarginRateField& req,
                                         int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryInstrumentMarginRate");
  VELMORA_REQUIRE_LOGIN("ReqQryInstrumentMarginRate", CThostFtdcInstrumentMarginRateField,
                        &Spi::OnRspQryInstrumentMarginRate);
  // The instrument record goes along so that rate_for() can use it in its search; with an empty
  // instrument id it is not looked at.
  answer_all(replies, &Spi::OnRspQryInstrumentMarginRate,
             rate_answer(margin_rates_, req.InstrumentID, instrument(req.InstrumentID),
                         a.BrokerID, a.UserID),
             nRequestID);
  send(conn, "ReqQryInstrumentMarginRate", replies);
  return 0;
}

int Exchange::ReqQryInstrumentCommissionRate(
    int conn, const CThostFtdcQryInstrumentCommissionRateField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryInstrumentCommissionRate");
  VELMORA_REQUIRE_LOGIN("ReqQryInstrumentCommissionRate", CThostFtdcInstrumentCommissionRateField,
                        &Spi::OnRspQryInstrumentCommissionRate);
  // Answered like the margin rates, from the commission table.
  answer_all(replies, &Spi::OnRspQryInstrumentCommissionRate,
             rate_answer(commission_rates_, req.InstrumentID, instrument(req.InstrumentID),
                         a.BrokerID, a.UserID),
             nRequestID);
  send(conn, "ReqQryInstrumentCommissionRate", replies);
  return 0;
}

int Exchange::ReqQryOptionInstrTradeCost(int conn,
                                         const CThostFtdcQryOptionInstrTradeCostField& req,
                                         int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryOptionInstrTradeCost");
  VELMORA_REQUIRE_LOGIN("ReqQryOptionInstrTradeCost", CThostFtdcOptionInstrTradeCostField,
                        &Spi::OnRspQryOptionInstrTradeCost);
  // Only what option_trade_costs_ holds is returned; the prices a request may carry play no part
  // in the answer.
  answer_all(replies, &Spi::OnRspQryOptionInstrTradeCost,
             rate_answer(option_trade_costs_, req.InstrumentID, instrument(req.InstrumentID),
                         a.BrokerID, a.UserID),
             nRequestID);
  send(conn, "ReqQryOptionInstrTradeCost", replies);
  return 0;
}

int Exchange::ReqQryOptionInstrCommRate(int conn, const CThostFtdcQryOptionInstrCommRateField& req,
                                        int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryOptionInstrCommRate");
  VELMORA_REQUIRE_LOGIN("ReqQryOptionInstrCommRate", CThostFtdcOptionInstrCommRateField,
                        &Spi::OnRspQryOptionInstrCommRate);
  // Option commissions have a table of their own, apart from the one
  // ReqQryInstrumentCommissionRate() reads.
  answer_all(replies, &Spi::OnRspQryOptionInstrCommRate,
             rate_answer(option_commission_rates_, req.InstrumentID, instrument(req.InstrumentID),
                         a.BrokerID, a.UserID),
             nRequestID);
  send(conn, "ReqQryOptionInstrCommRate", replies);
  return 0;
}

int Exchange::ReqQryBrokerTradingParams(int conn, const CThostFtdcQryBrokerTradingParamsField& req,
                                        int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryBrokerTradingParams");
  VELMORA_REQUIRE_LOGIN("ReqQryBrokerTradingParams", CThostFtdcBrokerTradingParamsField,
                        &Spi::OnRspQryBrokerTradingParams);
  // The parameters are the same for every account; only the ids come from the account that is
  // logged in, not from the request.
  CThostFtdcBrokerTradingParamsField p;
  p.BrokerID = a.BrokerID;
  p.InvestorID = a.UserID;
  // The asked currency is echoed without a check, and an empty one becomes CNY.
  p.CurrencyID = req.CurrencyID.empty() ? "CNY" : req.CurrencyID;
  p.MarginPriceType = '1';  // previous settlement price
  p.Algorithm = '1';
  p.AvailIncludeCloseProfit = '0';
  p.OptionRoyaltyPriceType = '1';
  answer_all(replies, &Spi::OnRspQryBrokerTradingParams, std::vector{p}, nRequestID);
  send(conn, "ReqQryBrokerTradingParams", replies);
  return 0;
}

int Exchange::ReqQryCombLeg(int conn, const CThostFtdcQryCombLegField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQryCombLeg");
  VELMORA_REQUIRE_LOGIN("ReqQryCombLeg", CThostFtdcCombLegField, &Spi::OnRspQryCombLeg);
  (void)a;
  std::vector<CThostFtdcCombLegField> out;
  // The filter is the leg, not the combination: a leg used in three combinations gives three
  // records, and an empty filter gives all legs. The table belongs to the exchange, so the account
  // plays no part beyond the login.
  for (const auto& l : comb_legs_)
    if (matches(req.LegInstrumentID, l.LegInstrumentID)) out.push_back(l);
  answer_all(replies, &Spi::OnRspQryCombLeg, out, nRequestID);
  send(conn, "ReqQryCombLeg", replies);
  return 0;
}

}  // namespace velmora::ctp::paper
