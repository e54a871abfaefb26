// Callbacks that only show a line on the console, and those that do nothing:
// the system never asks for these answers itself, so there is nothing to book.
#include <string>

#include "core/console.h"
#include "core/record_py.h"
#include "core/text.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

void TraderApi::OnRtnInstrumentStatus(ctp::CThostFtdcInstrumentStatusField*) {}
void TraderApi::OnRtnBulletin(ctp::CThostFtdcBulletinField*) {}
void TraderApi::OnRtnExecOrder(ctp::CThostFtdcExecOrderField*) {}
void TraderApi::OnHeartBeatWarning(int) {}
void TraderApi::OnRspQryExchangeMarginRate(ctp::CThostFtdcExchangeMarginRateField*,
                                           ctp::CThostFtdcRspInfoField*, int, bool) {}

// An absent record has nothing to show.
void TraderApi::OnRtnTradingNotice(ctp::CThostFtdcTradingNoticeInfoField* pTradingNoticeInfo) {
  if (!pTradingNoticeInfo) return;
  core::py_print("发送时间: " + pTradingNoticeInfo->SendTime + " 消息正文: " +
                 pTradingNoticeInfo->FieldContent);
}

void TraderApi::OnErrRtnQuoteAction(ctp::CThostFtdcQuoteActionField*,
                                    ctp::CThostFtdcRspInfoField* pRspInfo) {
  if (!pRspInfo) return;
  core::py_print(pRspInfo->ErrorMsg);
}

void TraderApi::OnRspQryMaxOrderVolume(ctp::CThostFtdcQryMaxOrderVolumeField* pQryMaxOrderVolume,
                                       ctp::CThostFtdcRspInfoField*, int, bool) {
  if (!pQryMaxOrderVolume) return;
  core::py_print("合约代码 " + pQryMaxOrderVolume->InstrumentID + " 最大允许报单数量 " +
                 std::to_string(pQryMaxOrderVolume->MaxVolume));
}

// Every member of the record, ascending by name, as a dict display.
void TraderApi::OnRspQryInvestorProductGroupMargin(
    ctp::CThostFtdcInvestorProductGroupMarginField* pInvestorProductGroupMargin,
    ctp::CThostFtdcRspInfoField*, int, bool) {
  std::string line = "{";
  if (pInvestorProductGroupMargin) {
    bool first = true;
    core::for_each_field(*pInvestorProductGroupMargin, [&](const char* name, const auto& v) {
      if (name[0] == '_') return;
      if (!first) line += ", ";
      first = false;
      line += core::repr_value(std::string(name)) + ": " + core::repr_value(v);
    });
  }
  line += "}";
  core::py_print(line);
}

}  // namespace velmora::korvane::trader
