// The routed callbacks: each builds its own context map and hands what CTP
// delivered to the router, nothing more.
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {
// The texts are copied into strings, so the map does not depend on the caller's pointers.
CallbackContext context(const char* reqfunc, const char* reqoper) {
  return CallbackContext{{"reqfunc", std::string(reqfunc)}, {"reqoper", std::string(reqoper)}};
}
}  // namespace

// For pushes without a request behind them: number and last flag are nullopt. The record is copied
// because CTP's pointer is good only during the callback. #name passes the callback's own name as
// text.
#define VELMORA_RETURN(name, type, param, cls, oper)                                 \
  void TraderApi::name(ctp::type* param) {                                           \
    to_dict(RecordCopy::of(param), {}, std::nullopt, std::nullopt, #name, context(cls, oper)); \
  }
// As above, with CTP's error record copied as the second argument.
#define VELMORA_ERR_RETURN(name, type, param, cls, oper)                            \
  void TraderApi::name(ctp::type* param, ctp::CThostFtdcRspInfoField* pRspInfo) {   \
    to_dict(RecordCopy::of(param), RecordCopy::of(pRspInfo), std::nullopt, std::nullopt, #name, \
            context(cls, oper));                                                    \
  }
// For answers to a request: the number ties the record to its request, and bIsLast marks the end
// of a multi-part answer.
#define VELMORA_RESPONSE(name, type, param, cls, oper)                                      \
  void TraderApi::name(ctp::type* param, ctp::CThostFtdcRspInfoField* pRspInfo,             \
                       int nRequestID, bool bIsLast) {                                      \
    to_dict(RecordCopy::of(param), RecordCopy::of(pRspInfo), nRequestID, bIsLast, #name,    \
            context(cls, oper));                                                            \
  }
#include "korvane/sessions/live/routed_callbacks.inc"
#undef VELMORA_RETURN
#undef VELMORA_ERR_RETURN
#undef VELMORA_RESPONSE

void TraderApi::OnRspError(ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
  // Written by hand because this callback has no data record; the first argument stays empty.
  to_dict({}, RecordCopy::of(pRspInfo), nRequestID, bIsLast, "OnRspError",
          context("ReqQry", "操作"));
}

}  // namespace velmora::korvane::trader
