// TraderApi's CTP callbacks and the router as Python reaches them. The CTP API
// calls the C++ overrides directly; these are for callers in Python.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "ctp/records/all.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace ctp = velmora::ctp;
using velmora::korvane::trader::CallbackContext;
using velmora::korvane::trader::RecordCopy;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

using release_gil = nb::call_guard<velmora::core::GilUnlocked>;

// Help texts of the callbacks that have one, lines joined by "\n".
const std::map<std::string, const char*>& help_texts() {
  // Keys must match the callback names exactly, as help_of looks them up by the text the binding
  // macros make from the method name. The map is built once, on first use.
  static const std::map<std::string, const char*> texts = {
      {"OnRspOrderInsert",
       "指报单被CTP拒绝后返回的响应通知,ctp交易核心返回的包含错误信息的报单响应,"
       "被ctp拒绝的报单尚未进入交易所\n"
       "用户报单录入ReqOrderInsert,马上会收到报单响应OnRspOrderInsert,说明交易系统已经收到报单"},
      {"OnErrRtnOrderInsert",
       "报单录入错误回报 此接口仅在报单被 CTP 端拒绝时被调用用来进行报错 \n"
       "同一个账户的所有CTP的会话,都会收到OnErrRtnOrderInsert报单录入错误回报,"
       "核验UserID字段 资金账号AccountID\n"
       "其他单不一定是ctp系统报,也可能是其他柜台系统,外部未报进交易所的单子也无检测必要,"
       "所以此函数无实用效果"},
      {"OnRspOrderAction",
       "报单操作(撤单)响应。交易核心返回的含有错误信息的报单操作(撤单)响应\n"
       "撤单错误响应: OnRspOrderAction,撤单响应。交易核心返回的含有错误信息的撤单响应\n"
       "        OnErrRtnOrderAction,交易所会再次验证撤单指令的合法性,"
       "如果交易所认为该指令不合法,交易核心通过\n"
       "        此函数转发交易所给出的错误。如果交易所认为该指令合法,"
       "同样会返回对应报单的新状态(OnRtnOrder)。\n"
       "撤单正确响应:OnRtnOrder,交易核心确认了撤单指令的合法性后,"
       "将该撤单指令提交给交易所,同时返回对应报单的新状态\n"
       "目前665版本以上柜台不允许撤郑商所的未知单,其他交易所都是可以撤未知单的"},
      {"OnErrRtnOrderAction",
       "报单操作错误回报,当执行ReqOrderAction后有字段填写不对之类的CTP报错则通过此接口返回\n"
       "交易所会再次验证撤单指令的合法性,如果交易所认为该指令不合法,"
       "交易核心通过此函数转发交易所给出的错误。\n"
       "如果交易所认为该指令合法,同样会返回对应报单的新状态(OnRtnOrder)。"},
      {"OnRspAuthenticate", "服务端返回的身份认证的响应"},
      {"OnRspUserLogin",
       "登录请求响应\n"
       "参数 pRspUserLogin 中包含了服务器端返回的一些基础数据,如 SessionID, "
       "FrontID,MaxOrderRef 以及各交易所服务器上的时间"},
      {"OnRspQrySettlementInfo", "请求查询结算单的响应"},
      {"OnRspSettlementInfoConfirm",
       "请求确认结算单的响应\n所有的工作在结算单确认后开始\n查询账户、持仓、当日委托单、成交单并合"
       "并到本地\n"
       "创建监控订阅、查询、下单等请求的线程"},
      {"OnRspQryInvestorPosition",
       "投资者持仓查询响应,一个合约多空持仓各返回一次\n"
       "如果相应键值上当天开仓并全部平仓,或者仅是报单未成交.依然可以查到相应的持仓数据,"
       "其中position字段为0,其他字段有相应的值\n"
       "如果查询时客户没有任何持仓记录,API也会回调该函数.只是pInvestorPosition指针为空,"
       "bIsLast字段为true\n"
       "上期所/能源中心可能再分出昨今两条记录\n"
       "可能多出组合持仓"},
      {"OnRspQryInvestorPositionDetail",
       "查询投资者持仓明细,一笔成交记录对应一条持仓明细记录,根据报单明细是可以分仓管理的("
       "session不同)"},
      {"OnRspQryInvestorPositionCombineDetail", "查询投资者组合合约持仓明细"},
      {"OnRspQryInstrument", "请求查询合约响应,当执行ReqQryInstrument后,该方法被调用"},
      {"OnRspQryTradingAccount", "查询资金账户"},
      {"OnRspQryOrder",
       "报单查询响应\n未进入撮合排队OrderSysID为空\n"
       "orderid = pOrder.FrontID + pOrder.SessionID + pOrder.OrderRef"},
      {"OnRspQryTrade", "成交查询响应"},
      {"OnRspQryInstrumentMarginRate", "查询合约保证金率"},
      {"OnRspQryInstrumentCommissionRate", "查询合约手续费"},
      {"OnRspQryDepthMarketData", "行情快照 深度行情 高开低收 涨跌停"},
      {"OnRspQryBrokerTradingParams", "查询经纪公司交易参数"},
      {"OnRspQryOptionInstrTradeCost", "查询期权保证金"},
      {"OnRspQryOptionInstrCommRate", "查询期权手续费"},
      {"OnRspQryClassifiedInstrument",
       "请求查询分类合约响应,当执行ReqQryClassifiedInstrument后,该方法被调用"},
      {"OnRspError",
       "针对用户错误请求的通知。一些特殊的报错会通过该接口返回,例如错将行情端口当成交易端口,"
       "则会报无此功能,\n"
       "或者为没有权限的投资者报单会报无此权限,等等。\n"
       "如果超过交易前置配置的查询流控,则会触发OnRspError,并提示：“CTP：查询未就绪,请稍后重试”"},
      {"OnRtnInstrumentStatus", "合约交易状态通知,主动推送。公有流回报"},
      {"OnRtnBulletin", "交易所公告通知,无需请求,属于公有流回报"},
      {"OnRtnTradingNotice", "交易通知,无Req属于私有流回报"},
      {"OnRtnExecOrder",
       "行权指令合法,函数 OnRtnExecOrder 会被调用。\n"
       "如果收到返回信息“未执行”,则说明该行权指令已经被交易所接收。"
       "由于交易所都是在盘后结算时进行行权配对,\n"
       "所以盘中行权返回“未执行”的信息"},
      {"OnHeartBeatWarning", "心跳超时警告。当长时间未收到报文时,该方法被调用"},
      {"OnErrRtnQuoteAction",
       "报价操作错误回报, 当执行ReqQuoteAction后有字段填写不对之类的CTP报错则通过此接口返回"},
      {"OnRspQryMaxOrderVolume",
       "查询最大报单数量响应,当执行ReqQryMaxOrderVolume后,该方法被调用。\n"
       "MaxVolume:取值结果为,min(可开/可平,限价单最大下单量)；可开根据昨结算价计算得出"},
  };
  return texts;
}

// The nine callbacks whose signature line declares "-> None".
bool returns_none(const std::string& name) {
  // The signature text depends on this list: a name found here makes params() append "-> None".
  // The comparison is by content, since one side is a std::string.
  static const char* const names[] = {"OnRtnOrder",
                                      "OnRspOrderInsert",
                                      "OnRtnCombAction",
                                      "OnRspAuthenticate",
                                      "OnRspUserLogin",
                                      "OnRspQrySettlementInfo",
                                      "OnRspSettlementInfoConfirm",
                                      "OnRspCombActionInsert",
                                      "OnRspQryCombLeg"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// A callback without an entry gives a null pointer instead of an empty text, the same value the
// OnFrontConnected binding passes directly.
const char* help_of(const std::string& name) {
  auto it = help_texts().find(name);
  return it == help_texts().end() ? nullptr : it->second;
}

// "(self, pTrade: tdapi.CThostFtdcTradeField, ...)" with the record and tail.
std::string params(const std::string& name, const char* param, const char* type, int tail) {
  // Tail counts what follows the record: 0 adds nothing, 1 adds pRspInfo, 2 adds pRspInfo,
  // nRequestID and bIsLast. For example, OnRtnBulletin with tail 0 gives "(self, pBulletin:
  // tdapi.CThostFtdcBulletinField)". A null param leaves the record out.
  std::string p = "(self";
  // The exercise-order return carries no declared type.
  if (param && name == "OnRtnExecOrder") {
    // Gives "(self, pExecOrder)", the bare name with no annotation.
    p += std::string(", ") + param;
  } else if (param) {
    p += std::string(", ") + param + ": tdapi." + type;
  }
  if (tail >= 1) p += ", pRspInfo: tdapi.CThostFtdcRspInfoField";
  // The tests are cumulative, so tail 2 has already passed the line above and the order stays
  // record, error info, request number, last flag. That is the order in which the VELMORA_RESPONSE
  // lambda takes its arguments.
  if (tail >= 2) p += ", nRequestID: int, bIsLast: bool";
  p += ")";
  if (returns_none(name)) p += " -> None";
  return p;
}

void def_callback(const SessionClass& c, const char* name, const char* param, const char* type,
                  int tail, nb::object impl) {
  // The text is built at run time and lives only until this function returns, so the pointer from
  // c_str() is good for the def_function call alone. The help texts are string literals and last
  // for the whole program.
  const std::string sig = params(name, param, type, tail);
  c.def_function(name, sig.c_str(), help_of(name), impl);
}

// The router called from Python.
void to_dict_from_python(TraderApi& self, nb::handle rsp, nb::handle prspinfo,
                         nb::handle nRequestID, nb::handle bIsLast, nb::handle reqfunc,
                         nb::handle kw) {
  // Everything is read out of the Python objects while the GIL is still held. After the next line
  // no handle may be touched, so this order must stay.
  CallbackArgs a = callback_args(rsp, prspinfo, nRequestID, bIsLast, reqfunc, kw);
  velmora::core::GilUnlocked unlocked;
  // The router gets only C++ values. The records and the context are moved, as a is not used
  // again, while an absent request number or last flag travels on as an empty optional.
  self.to_dict(std::move(a.rsp), std::move(a.prspinfo), a.nRequestID, a.bIsLast, a.reqfunc,
               std::move(a.kw));
}

}  // namespace

// A CTP record handed in from Python, copied; none gives an empty copy.
RecordCopy record_from_python(nb::handle h) {
  // None is answered before the type tests, so it yields an empty copy and not the TypeError at
  // the end.
  if (h.is_none()) return {};
// Expands to one isinstance test for each type in VELMORA_CTP_RECORDS, and the first match
// returns. An object that matches none of them falls through to the TypeError, so a new record
// type is accepted here once it joins that list.
#define VELMORA_TRY_RECORD(Rec) \
  if (nb::isinstance<ctp::Rec>(h)) return RecordCopy::of(&nb::cast<const ctp::Rec&>(h));
  VELMORA_CTP_RECORDS(VELMORA_TRY_RECORD)
#undef VELMORA_TRY_RECORD
  throw nb::type_error("a CTP record or None is required");
}

// Arguments are read from left to right, and the first one that cannot be converted raises before
// the router is called. A wrong rsp is therefore reported even when later arguments are wrong too.
CallbackArgs callback_args(nb::handle rsp, nb::handle prspinfo, nb::handle nRequestID,
                           nb::handle bIsLast, nb::handle reqfunc, nb::handle kw) {
  CallbackArgs a;
  a.rsp = record_from_python(rsp);
  a.prspinfo = record_from_python(prspinfo);
  // None and 0 stay apart: None leaves the optional empty, as for order and trade returns, while 0
  // is kept as a real request number. In the same way a last flag of False differs from one not
  // given.
  if (!nRequestID.is_none()) a.nRequestID = nb::cast<int>(nRequestID);
  if (!bIsLast.is_none()) a.bIsLast = nb::cast<bool>(bIsLast);
  // None becomes an empty name; without this test it would be handed to text_form like any other
  // value.
  a.reqfunc = reqfunc.is_none() ? "" : core::text_form(reqfunc);
  if (!kw.is_none()) a.kw = core::named_values_from_python(kw, core::Unfit::AsText);
  return a;
}

void bind_trader_callbacks(const SessionClass& c) {
  // The seven nb::arg entries match self and the six parameters of to_dict_from_python, and
  // nanobind requires the counts to agree. All but self admit None. The default for kw stands only
  // in the signature text, not in these entries.
  c.def_function(
      "to_dict", "(self, rsp, prspinfo, nRequestID, bIsLast, reqfunc, kw={'reqfunc': ''})",
      "成交、委托单回报nRequestID和bIsLast是None",
      nb::cpp_function(to_dict_from_python, nb::arg(), nb::arg().none(), nb::arg().none(),
                       nb::arg().none(), nb::arg().none(), nb::arg().none(), nb::arg().none()));

// The shape with a record alone, tail 0. None arrives as a null pointer, so the method called must
// cope with one. cls and oper are not used in this expansion, which is why the rows written out
// below pass empty strings. The macro has to be defined before the .inc file is included, as its
// rows expand through it.
#define VELMORA_RETURN(name, type, param, cls, oper)                                      \
  def_callback(c, #name, #param, #type, 0,                                                \
               nb::cpp_function([](TraderApi& s, ctp::type* p) { s.name(p); }, nb::arg(), \
                                nb::arg().none(), release_gil()));
// The shape with error info, tail 1. Record and error info may each be None independently, so
// either pointer can be null. The GIL is let go for the call, which fits the order of data_lock
// before GIL: a callback waiting for data_lock with the GIL held could block a thread that has the
// lock and wants the GIL.
#define VELMORA_ERR_RETURN(name, type, param, cls, oper)                              \
  def_callback(c, #name, #param, #type, 1,                                            \
               nb::cpp_function([](TraderApi& s, ctp::type* p,                        \
                                   ctp::CThostFtdcRspInfoField* i) { s.name(p, i); }, \
                                nb::arg(), nb::arg().none(), nb::arg().none(), release_gil()));
// The answer shape, tail 2. Here nRequestID and bIsLast are a plain int and bool, so None does not
// convert, unlike in to_dict, where both may be missing. The records are not copied by the
// binding: the pointers refer to the caller's Python objects, which the running call keeps alive.
#define VELMORA_RESPONSE(name, type, param, cls, oper)                                         \
  def_callback(c, #name, #param, #type, 2,                                                     \
               nb::cpp_function([](TraderApi& s, ctp::type* p, ctp::CThostFtdcRspInfoField* i, \
                                   int n, bool last) { s.name(p, i, n, last); },               \
                                nb::arg(), nb::arg().none(), nb::arg().none(), nb::arg(),      \
                                nb::arg(), release_gil()));
#include "korvane/sessions/live/routed_callbacks.inc"
  // The print-only and inert callbacks share the shapes.
  VELMORA_RESPONSE(OnRspQryExchangeMarginRate, CThostFtdcExchangeMarginRateField,
                   pExchangeMarginRate, "", "")
  VELMORA_RESPONSE(OnRspQryMaxOrderVolume, CThostFtdcQryMaxOrderVolumeField, pQryMaxOrderVolume, "",
                   "")
  VELMORA_RESPONSE(OnRspQryInvestorProductGroupMargin, CThostFtdcInvestorProductGroupMarginField,
                   pInvestorProductGroupMargin, "", "")
  VELMORA_RETURN(OnRtnInstrumentStatus, CThostFtdcInstrumentStatusField, pInstrumentStatus, "", "")
  VELMORA_RETURN(OnRtnBulletin, CThostFtdcBulletinField, pBulletin, "", "")
  VELMORA_RETURN(OnRtnTradingNotice, CThostFtdcTradingNoticeInfoField, pTradingNoticeInfo, "", "")
  VELMORA_RETURN(OnRtnExecOrder, CThostFtdcExecOrderField, pExecOrder, "", "")
  VELMORA_ERR_RETURN(OnErrRtnQuoteAction, CThostFtdcQuoteActionField, pQuoteAction, "", "")
#undef VELMORA_RETURN
#undef VELMORA_ERR_RETURN
#undef VELMORA_RESPONSE

  c.def_function(
      "OnRspError",
      "(self, pRspInfo: tdapi.CThostFtdcRspInfoField, nRequestID: int, bIsLast: bool)",
      help_of("OnRspError"),
      nb::cpp_function([](TraderApi& s, ctp::CThostFtdcRspInfoField* i, int n,
                          bool last) { s.OnRspError(i, n, last); },
                       nb::arg(), nb::arg().none(), nb::arg(), nb::arg(), release_gil()));
  // Has no record and no error info, so it is bound directly and not through def_callback.
  c.def_function("OnFrontConnected", "(self) -> None", nullptr,
                 nb::cpp_function([](TraderApi& s) { s.OnFrontConnected(); }, release_gil()));
  // The reason is a plain int, so None does not convert. The GIL is let go during the call, as for
  // the record callbacks.
  c.def_function("OnFrontDisconnected", "(self, nReason: int)", nullptr,
                 nb::cpp_function([](TraderApi& s, int nReason) { s.OnFrontDisconnected(nReason); },
                                  release_gil()));
  c.def_function(
      "OnHeartBeatWarning", "(self, nTimeLapse: int)", help_of("OnHeartBeatWarning"),
      nb::cpp_function([](TraderApi& s, int t) { s.OnHeartBeatWarning(t); }, release_gil()));
}

}  // namespace velmora::bindings
