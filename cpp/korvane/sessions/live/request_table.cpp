/*
 * Turns a request's name and its keyword values into a CTP record and the call that sends it.
 * find_request picks the row of kRequests, and that row's fill function builds the record from the
 * session's credentials, fixed codes and the caller's keys, then wraps it with filled. A missing
 * required key or an unknown word ends the fill with an exception, so no FilledRequest comes back.
 * Inserts and cancels also advance the session's reference counters, and an insert writes order_id
 * and OrderRef back into kw. The predicates at the end tell whether a rate is already held and
 * whether a book query is unfiltered.
 */
#include "korvane/sessions/live/request_table.h"

#include <array>
#include <string_view>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/record_py.h"
#include "core/repr.h"
#include "ctp/constants.h"
#include "ctp/trader_api.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/order_words.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/requests/order_key.h"
#include "korvane/sessions/live/session_ids.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using namespace requests;

namespace nb = nanobind;
using namespace velmora::ctp;

namespace {

// R is deduced from both the record and the method in filled, so pairing a record with another
// request's method does not compile.
template <class R>
using Call = int (CThostFtdcTraderApi::*)(R*, int);

// Both closures hold the record through one shared_ptr: it lives as long as either of them, and a
// later change to it shows in what is sent and in what record_python returns. set_order_ref stays
// empty here; order_insert adds its own.
template <class R>
FilledRequest filled(std::shared_ptr<R> rec, Call<R> call) {
  FilledRequest f;
  f.send = [rec, call](CThostFtdcTraderApi& api, int n) { return (api.*call)(rec.get(), n); };
  f.record_python = [rec] { return core::to_dict(*rec).release().ptr(); };
  return f;
}

const core::NamedValues& p(const Request& kw) { return kw.params; }

// Optional keys: copied when present; when present and true.
template <class F>
void if_present(const Request& kw, const char* key, F&& set_field) {
  // The test is for presence alone: a key whose value is empty text still reaches set_field. Use
  // if_true where such a value must leave the field untouched.
  if (const core::Value* v = find(p(kw), key)) set_field(*v);
}
template <class F>
void if_true(const Request& kw, const char* key, F&& set_field) {
  if (const core::Value* v = find(p(kw), key); v && truthy(*v)) set_field(*v);
}

char direction(const core::Value& v) {
  std::string d = as_text(v, "Direction");
  if (std::optional<char> c = ledger::direction_code(d)) return *c;
  // The exception keeps its own copy of the text, so pointing into the local string is fine.
  // Python sees a KeyError naming the unknown word.
  throw nb::key_error(d.c_str());
}

char offset(const core::Value& v) {
  std::string o = as_text(v, "Offset");
  if (std::optional<char> c = ledger::offset_code(o)) return *c;
  throw nb::key_error(o.c_str());
}

// The words are matched exactly, case included: "Comb" gives '0', "UnComb" gives '1', and "comb"
// raises a KeyError.
char comb_direction(const core::Value& v) {
  std::string c = as_text(v, "CombDirection");
  if (c == "Comb") return '0';
  if (c == "UnComb") return '1';
  throw nb::key_error(c.c_str());
}

// The memo of an order or cancel: the caller's when it is true, else the client's own mark.
std::string memo(const Request& kw) {
  // The key must be there even when the caller has no memo: an empty text gets the client's mark,
  // while an absent key fails the request.
  const core::Value& v = required(p(kw), "OrderMemo");
  return truthy(v) ? as_text(v, "OrderMemo") : std::string("vmtrd");
}

// ---- session requests

FilledRequest authenticate(TraderApi& s, Request&, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcReqAuthenticateField>();
  r->BrokerID = s.BrokerID;
  r->UserID = s.UserID;
  r->AppID = s.AppID;
  r->AuthCode = s.AuthCode;
  return filled(r, &CThostFtdcTraderApi::ReqAuthenticate);
}

FilledRequest user_login(TraderApi& s, Request&, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcReqUserLoginField>();
  r->BrokerID = s.BrokerID;
  r->UserID = s.UserID;
  r->Password = s.Password;
  r->UserProductInfo = "";
  return filled(r, &CThostFtdcTraderApi::ReqUserLogin);
}

FilledRequest qry_settlement(TraderApi& s, Request&, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcQrySettlementInfoField>();
  r->BrokerID = s.BrokerID;
  // The session's one UserID serves as the investor id too, here and in the other records that
  // name an investor.
  r->InvestorID = s.UserID;
  return filled(r, &CThostFtdcTraderApi::ReqQrySettlementInfo);
}

FilledRequest confirm_settlement(TraderApi& s, Request&, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcSettlementInfoConfirmField>();
  r->BrokerID = s.BrokerID;
  r->InvestorID = s.UserID;
  return filled(r, &CThostFtdcTraderApi::ReqSettlementInfoConfirm);
}

// ---- book and quote queries

template <class R>
std::shared_ptr<R> investor_record(TraderApi& s) {
  // Starts a query that covers the whole account. The fill functions then narrow it with optional
  // keys, and a filter left unset leaves the answer wide.
  auto r = std::make_shared<R>();
  r->BrokerID = s.BrokerID;
  r->InvestorID = s.UserID;
  return r;
}

FilledRequest qry_instrument(TraderApi&, Request&, const SessionIds&) {
  // The record stays empty on purpose of the query: with no instrument or exchange named, CTP
  // answers with every instrument.
  return filled(std::make_shared<CThostFtdcQryInstrumentField>(),
                &CThostFtdcTraderApi::ReqQryInstrument);
}

FilledRequest qry_classified(TraderApi&, Request& kw, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcQryClassifiedInstrumentField>();
  if_present(kw, "ExchangeID",
             [&](const core::Value& v) { r->ExchangeID = as_text(v, "ExchangeID"); });
  // The default goes in before the caller's key is looked at, so the key overrides it. With
  // TradingType given and ClassType absent, the record carries the caller's trading type and class
  // '0'.
  r->TradingType = '0';
  if_present(kw, "TradingType",
             [&](const core::Value& v) { r->TradingType = as_code(v, "TradingType"); });
  r->ClassType = '0';
  if_present(kw, "ClassType",
             [&](const core::Value& v) { r->ClassType = as_code(v, "ClassType"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryClassifiedInstrument);
}

FilledRequest qry_account(TraderApi& s, Request&, const SessionIds&) {
  return filled(investor_record<CThostFtdcQryTradingAccountField>(s),
                &CThostFtdcTraderApi::ReqQryTradingAccount);
}

FilledRequest qry_position_detail(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryInvestorPositionDetailField>(s);
  // An id that is empty counts as no filter, so the query then covers the details of all
  // instruments held.
  if_true(kw, "InstrumentID",
          [&](const core::Value& v) { r->InstrumentID = as_text(v, "InstrumentID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryInvestorPositionDetail);
}

FilledRequest qry_position(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryInvestorPositionField>(s);
  if_true(kw, "InstrumentID",
          [&](const core::Value& v) { r->InstrumentID = as_text(v, "InstrumentID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryInvestorPosition);
}

FilledRequest qry_combine_detail(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryInvestorPositionCombineDetailField>(s);
  r->CombInstrumentID = "";
  if_present(kw, "CombInstrumentID",
             [&](const core::Value& v) { r->CombInstrumentID = as_text(v, "CombInstrumentID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryInvestorPositionCombineDetail);
}

FilledRequest qry_depth(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcQryDepthMarketDataField>();
  std::string id = as_text(required(p(kw), "InstrumentID"), "InstrumentID");
  {
    // data_lock covers the lookup and the copy of ProductClass, because ins points into the shared
    // dictionary and must not be used once the lock is released. An instrument not yet in the
    // dictionary raises a KeyError, so its properties have to be loaded before its depth can be
    // queried.
    std::lock_guard lk(s.ledger.data_lock);
    const ledger::InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(id);
    if (!ins) throw nb::key_error(id.c_str());
    r->ProductClass = ins->ProductClass;
  }
  r->InstrumentID = id;
  return filled(r, &CThostFtdcTraderApi::ReqQryDepthMarketData);
}

FilledRequest qry_order(TraderApi& s, Request& kw, const SessionIds&) {
  // A filter key added here, or in the other queries listed in kBookFilters, needs adding there as
  // well; otherwise asks_whole_book would take a narrowed query for one of the whole book.
  auto r = investor_record<CThostFtdcQryOrderField>(s);
  if_present(kw, "ExchangeID",
             [&](const core::Value& v) { r->ExchangeID = as_text(v, "ExchangeID"); });
  if_present(kw, "OrderSysID",
             [&](const core::Value& v) { r->OrderSysID = as_text(v, "OrderSysID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryOrder);
}

FilledRequest qry_trade(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryTradeField>(s);
  if_present(kw, "InstrumentID",
             [&](const core::Value& v) { r->InstrumentID = as_text(v, "InstrumentID"); });
  if_present(kw, "ExchangeID",
             [&](const core::Value& v) { r->ExchangeID = as_text(v, "ExchangeID"); });
  if_present(kw, "TradeID", [&](const core::Value& v) { r->TradeID = as_text(v, "TradeID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryTrade);
}

// ---- orders

// The price block of an insert: the first matching row applies. Any other combination (FAK or
// FOK without a price, an unknown advanced) would reach the exchange with no price type or time
// condition at all; it is refused here, before the order takes a reference.
void price_block(CThostFtdcInputOrderField& r, const core::Value& price,
                 const core::Value& advanced) {
  bool no_price = is_none(price);
  bool plain = is_none(advanced);
  // adv is null when advanced holds something other than text; such a value falls through to the
  // refusal unless it is None.
  auto adv = std::get_if<std::string>(&advanced);
  if (no_price && plain) {
    // Market order: both keys are None. It trades at once and in full volume or is cancelled, and
    // the price of 0 is not a limit.
    r.LimitPrice = 0;
    r.OrderPriceType = THOST_FTDC_OPT_AnyPrice;
    r.TimeCondition = THOST_FTDC_TC_IOC;
    r.VolumeCondition = THOST_FTDC_VC_CV;
  } else if (!no_price && plain) {
    // Plain limit order: good for the day, and a partial fill of any size is accepted.
    r.LimitPrice = as_double(price, "LimitPrice");
    r.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
    r.TimeCondition = THOST_FTDC_TC_GFD;
    r.VolumeCondition = THOST_FTDC_VC_AV;
  } else if (!no_price && adv && *adv == "FAK") {
    // Fill and kill: whatever volume matches at once is traded and the rest is cancelled. For 10
    // lots with 4 available, 4 trade and 6 are cancelled.
    r.LimitPrice = as_double(price, "LimitPrice");
    r.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
    r.TimeCondition = THOST_FTDC_TC_IOC;
    r.VolumeCondition = THOST_FTDC_VC_AV;
  } else if (!no_price && adv && *adv == "FOK") {
    // Fill or kill: differs from FAK in the volume condition alone. For 10 lots with 4 available,
    // nothing trades.
    r.LimitPrice = as_double(price, "LimitPrice");
    r.OrderPriceType = THOST_FTDC_OPT_LimitPrice;
    r.TimeCondition = THOST_FTDC_TC_IOC;
    r.VolumeCondition = THOST_FTDC_VC_CV;
  } else {
    // The words are compared exactly, so "fak" with a price also ends here. The message shows both
    // values as the caller gave them.
    throw nb::value_error(("报单价格条件无效,LimitPrice:" + core::repr_value(price) +
                           ",advanced:" + core::repr_value(advanced))
                              .c_str());
  }
}

// Reads no key of the caller's beyond entry::insert_keys: text the entry let through unread
// must not reach a field here.
FilledRequest order_insert(TraderApi& s, Request& kw, const SessionIds& ids) {
  auto r = std::make_shared<CThostFtdcInputOrderField>();
  r->BrokerID = s.BrokerID;
  r->InvestorID = s.UserID;
  r->UserID = s.UserID;
  r->ExchangeID = as_text(required(p(kw), "ExchangeID"), "ExchangeID");
  r->InstrumentID = as_text(required(p(kw), "InstrumentID"), "InstrumentID");
  r->Direction = direction(required(p(kw), "Direction"));
  r->CombHedgeFlag = as_text(required(p(kw), "HedgeFlag"), "HedgeFlag");
  // The combination flag is a text field, so the single offset code becomes a string of one
  // character.
  r->CombOffsetFlag = std::string(1, offset(required(p(kw), "Offset")));
  r->VolumeTotalOriginal = as_int(required(p(kw), "Volume"), "Volume");
  if (const core::Value* mv = find(p(kw), "MinVolume")) {
    // An integer above zero is copied; 0, a negative number or a value of another type is passed
    // over without an error. MinVolume 3 reaches the record, MinVolume 0 leaves the field as it
    // was.
    if (auto i = std::get_if<long long>(mv); i && *i > 0) r->MinVolume = as_int(*mv, "MinVolume");
  }
  // Both keys must be present, with None as a meaningful value: it selects the market or the plain
  // limit order in price_block.
  const core::Value& price = required(p(kw), "LimitPrice");
  const core::Value& advanced = required(p(kw), "advanced");
  price_block(*r, price, advanced);
  r->ContingentCondition = THOST_FTDC_CC_Immediately;
  r->ForceCloseReason = THOST_FTDC_FCC_NotForceClose;
  // The reference is taken once and used everywhere the order is named.
  std::string ref = std::to_string(++s.OrderRef);
  r->OrderRef = ref;
  // The key is built from the ids the request is registered under, not read from the session
  // again. order_action takes the same key apart with split_order_key, so the two formats must
  // stay in step.
  std::string order_id = ledger::order_key(ids.FrontID, ids.SessionID, ref);
  r->OrderMemo = memo(kw);
  set(kw.params, "order_id", order_id);
  set(kw.params, "OrderRef", ref);
  FilledRequest f = filled(r, &CThostFtdcTraderApi::ReqOrderInsert);
  // This changes the record alone: order_id and OrderRef in kw keep the reference taken above, by
  // which the order was first named.
  f.set_order_ref = [r](const std::string& ref) { r->OrderRef = ref; };
  return f;
}

// Of the caller's keys reads entry::cancel_keys only; the order's identity the cancel took from
// the order book.
FilledRequest order_action(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcInputOrderActionField>();
  std::string order_id = as_text(required(p(kw), "order_id"), "order_id");
  // The key yields the front, session and reference of the order being cancelled, which may belong
  // to an earlier session than the one sending the cancel.
  OrderKey key = split_order_key(order_id);
  r->BrokerID = s.BrokerID;
  r->InvestorID = s.UserID;
  r->UserID = s.UserID;
  r->ExchangeID = as_text(required(p(kw), "ExchangeID"), "ExchangeID");
  r->InstrumentID = as_text(required(p(kw), "InstrumentID"), "InstrumentID");
  r->OrderRef = key.OrderRef;
  r->FrontID = key.FrontID;
  r->SessionID = key.SessionID;
  r->OrderSysID = as_text(required(p(kw), "OrderSysID"), "OrderSysID");
  // Each cancel that gets this far takes a new number. The required keys are read first, so a
  // request lacking one of them uses none up.
  r->OrderActionRef = static_cast<int>(++s.OrderActionRef);
  r->ActionFlag = THOST_FTDC_AF_Delete;
  r->OrderMemo = memo(kw);
  return filled(r, &CThostFtdcTraderApi::ReqOrderAction);
}

// ---- rates and parameters

FilledRequest qry_margin_rate(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryInstrumentMarginRateField>(s);
  // The rate is asked for speculative positions whatever the caller holds: a HedgeFlag in kw is
  // not read.
  r->HedgeFlag = THOST_FTDC_HF_Speculation;
  if_present(kw, "InstrumentID",
             [&](const core::Value& v) { r->InstrumentID = as_text(v, "InstrumentID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryInstrumentMarginRate);
}

FilledRequest qry_commission_rate(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryInstrumentCommissionRateField>(s);
  if_present(kw, "InstrumentID",
             [&](const core::Value& v) { r->InstrumentID = as_text(v, "InstrumentID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryInstrumentCommissionRate);
}

FilledRequest qry_broker_params(TraderApi& s, Request&, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryBrokerTradingParamsField>(s);
  r->CurrencyID = "CNY";
  return filled(r, &CThostFtdcTraderApi::ReqQryBrokerTradingParams);
}

FilledRequest qry_option_trade_cost(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryOptionInstrTradeCostField>(s);
  // Nothing is optional here, unlike in the other rate queries: the cost depends on both prices,
  // and a missing key throws before a record is returned.
  r->InstrumentID = as_text(required(p(kw), "InstrumentID"), "InstrumentID");
  r->HedgeFlag = as_code(required(p(kw), "HedgeFlag"), "HedgeFlag");
  r->InputPrice = as_double(required(p(kw), "InputPrice"), "InputPrice");
  r->UnderlyingPrice = as_double(required(p(kw), "UnderlyingPrice"), "UnderlyingPrice");
  return filled(r, &CThostFtdcTraderApi::ReqQryOptionInstrTradeCost);
}

FilledRequest qry_option_comm_rate(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = investor_record<CThostFtdcQryOptionInstrCommRateField>(s);
  if_present(kw, "InstrumentID",
             [&](const core::Value& v) { r->InstrumentID = as_text(v, "InstrumentID"); });
  return filled(r, &CThostFtdcTraderApi::ReqQryOptionInstrCommRate);
}

// ---- combinations

FilledRequest comb_action(TraderApi& s, Request& kw, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcInputCombActionField>();
  r->BrokerID = s.BrokerID;
  r->InvestorID = s.UserID;
  r->InstrumentID = as_text(required(p(kw), "InstrumentID"), "InstrumentID");
  r->ExchangeID = as_text(required(p(kw), "ExchangeID"), "ExchangeID");
  r->Volume = as_int(required(p(kw), "Volume"), "Volume");
  r->Direction = direction(required(p(kw), "Direction"));
  r->CombDirection = comb_direction(required(p(kw), "CombDirection"));
  r->HedgeFlag = as_code(required(p(kw), "HedgeFlag"), "HedgeFlag");
  // filled supplies record_python and a first send; the send is replaced below because the
  // reference depends on a number known only at sending.
  FilledRequest f = filled(r, &CThostFtdcTraderApi::ReqCombActionInsert);
  // The request's own number is its reference: the exchange's verdict carries it back, and the
  // order-return consumer hands the verdict to this request and to no other.
  f.send = [r](CThostFtdcTraderApi& api, int n) {
    // For request number 57 the reference is "57". Until send runs the field is unset, so a
    // record_python taken earlier does not show it.
    r->CombActionRef = std::to_string(n);
    return api.ReqCombActionInsert(r.get(), n);
  };
  return f;
}

FilledRequest qry_comb_leg(TraderApi&, Request& kw, const SessionIds&) {
  auto r = std::make_shared<CThostFtdcQryCombLegField>();
  r->LegInstrumentID = as_text(required(p(kw), "LegInstrumentID"), "LegInstrumentID");
  return filled(r, &CThostFtdcTraderApi::ReqQryCombLeg);
}

// The size must match the rows: one row too many does not compile, while one too few leaves a
// blank row with a null fill that an empty name would find. Login, settlement and combination
// requests share the "ReqQry" class; the insert and the cancel have classes of their own.
constexpr std::array<RequestKind, 22> kRequests{{
    {"ReqAuthenticate", "ReqQry", "请求身份认证", authenticate},
    {"ReqUserLogin", "ReqQry", "请求账户登录", user_login},
    {"ReqQrySettlementInfo", "ReqQry", "请求查询结算单", qry_settlement},
    {"ReqSettlementInfoConfirm", "ReqQry", "请求确认结算单", confirm_settlement},
    {"ReqQryInstrument", "ReqQry", "查询合约属性", qry_instrument},
    {"ReqQryClassifiedInstrument", "ReqQry", "查询分类合约属性", qry_classified},
    {"ReqQryTradingAccount", "ReqQry", "查询账户资金", qry_account},
    {"ReqQryInvestorPositionDetail", "ReqQry", "查询账户持仓明细", qry_position_detail},
    {"ReqQryInvestorPosition", "ReqQry", "查询账户持仓汇总", qry_position},
    {"ReqQryInvestorPositionCombineDetail", "ReqQry", "查询账户组合持仓明细", qry_combine_detail},
    {"ReqQryDepthMarketData", "ReqQry", "查询合约行情快照", qry_depth},
    {"ReqQryOrder", "ReqQry", "查询委托单", qry_order},
    {"ReqQryTrade", "ReqQry", "查询成交单", qry_trade},
    {"ReqOrderInsert", "OrderInsert", "报单", order_insert},
    {"ReqOrderAction", "OrderAction", "撤单", order_action},
    {"ReqQryInstrumentMarginRate", "ReqQry", "查询合约保证金率", qry_margin_rate},
    {"ReqQryInstrumentCommissionRate", "ReqQry", "查询合约手续费", qry_commission_rate},
    {"ReqQryBrokerTradingParams", "ReqQry", "查询经纪公司交易参数", qry_broker_params},
    {"ReqQryOptionInstrTradeCost", "ReqQry", "查询期权保证金", qry_option_trade_cost},
    {"ReqQryOptionInstrCommRate", "ReqQry", "查询期权手续费", qry_option_comm_rate},
    {"ReqCombActionInsert", "ReqQry", "申请组合录入请求", comb_action},
    {"ReqQryCombLeg", "ReqQry", "组合腿信息查询", qry_comb_leg},
}};

}  // namespace

// The pointer leads into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const RequestKind* find_request(std::string_view name) {
  for (const RequestKind& k : kRequests)
    if (k.name == name) return &k;
  return nullptr;
}

bool rate_cached(TraderApi& s, std::string_view name, const Request& kw) {
  // One field stands for the whole answer of its query: if the instrument record has
  // OpenRatioByMoney, the commission rates count as held.
  const char* key = nullptr;
  if (name == "ReqQryInstrumentMarginRate") key = "LongMarginRatioByMoney";
  if (name == "ReqQryInstrumentCommissionRate") key = "OpenRatioByMoney";
  if (name == "ReqQryOptionInstrCommRate") key = "StrikeRatioByVolume";
  if (name == "ReqQryOptionInstrTradeCost") {
    // The instrument id is required here: its absence fails the request.
    key = "FixedMargin";
    required(p(kw), "InstrumentID");
  }
  // Requests other than the four rate queries are never reported as cached.
  if (!key) return false;
  const core::Value* id = find(p(kw), "InstrumentID");
  // Without a text id there is no single record to check, so the query is to be sent.
  if (!id) return false;
  auto text = std::get_if<std::string>(id);
  if (!text) return false;
  // The lock must last through has_field, since ins points into the shared dictionary. An unknown
  // instrument gives false.
  std::lock_guard lk(s.ledger.data_lock);
  const ledger::InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(*text);
  return ins && core::has_field(*ins, key);
}

FilledRequest exec_order_record(TraderApi& s) {
  auto r = std::make_shared<CThostFtdcInputExecOrderField>();
  r->BrokerID = s.BrokerID;
  r->InvestorID = s.UserID;
  r->ExecOrderRef = "";
  r->OffsetFlag = THOST_FTDC_OF_Close;
  r->HedgeFlag = THOST_FTDC_HF_Speculation;
  r->ActionType = THOST_FTDC_ACTP_Exec;
  r->PositionDirection = THOST_FTDC_PD_Long;
  r->ReservePositionFlag = '1';  // the futures position is not kept
  r->CloseFlag = THOST_FTDC_EOCF_AutoClose;
  // send stays an empty std::function; calling it would throw std::bad_function_call.
  FilledRequest f;
  f.record_python = [r] { return core::to_dict(*r).release().ptr(); };
  return f;
}

// The keys each book query narrows its answer by (qry_order, qry_trade, qry_position,
// qry_combine_detail).
constexpr std::pair<std::string_view, std::array<const char*, 3>> kBookFilters[] = {
    {"ReqQryOrder", {"ExchangeID", "OrderSysID", nullptr}},
    {"ReqQryTrade", {"InstrumentID", "ExchangeID", "TradeID"}},
    {"ReqQryInvestorPosition", {"InstrumentID", nullptr, nullptr}},
    {"ReqQryInvestorPositionCombineDetail", {"CombInstrumentID", nullptr, nullptr}},
};

// Looks up the query's row and returns false at the first filter that is really set. ReqQryTrade
// with an empty InstrumentID and no other key gives true; adding TradeID "123" gives false.
bool asks_whole_book(const Request& kw) {
  for (const auto& [reqfuncname, keys] : kBookFilters) {
    if (kw.reqfuncname != reqfuncname) continue;
    for (const char* key : keys) {
      // nullptr pads the shorter rows, so the real keys must come first in a row.
      if (!key) break;
      const core::Value* v = find(kw.params, key);
      const std::string* text = v ? std::get_if<std::string>(v) : nullptr;
      if (v && !core::is_none(*v) && !(text && text->empty()) && truthy(*v)) return false;
    }
    return true;
  }
  // A query without a row gives false even when it has no filter, as ReqQryInvestorPositionDetail
  // does.
  return false;
}

// Narrower than asks_whole_book: an unfiltered query of trades or positions gives false here.
bool asks_every_order(const Request& kw) {
  return kw.reqfuncname == "ReqQryOrder" && asks_whole_book(kw);
}

}  // namespace velmora::korvane::trader
