// Callbacks that only show a line on the console, and those that do nothing:
// the system never asks for these answers itself, so there is nothing to book.
#include <string>

#include "core/console.h"
#include "core/record_py.h"
#include "core/text.h"
#include "korvane/sessions/live/trader_api.h"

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

// The record as a dict display: its fields ascending by name.
void TraderApi::OnRspQryInvestorProductGroupMargin(
    ctp::CThostFtdcInvestorProductGroupMarginField* pInvestorProductGroupMargin,
    ctp::CThostFtdcRspInfoField*, int, bool) {
  core::py_print(pInvestorProductGroupMargin ? core::repr_value(*pInvestorProductGroupMargin)
                                             : std::string("{}"));
}

}  // namespace velmora::korvane::trader
