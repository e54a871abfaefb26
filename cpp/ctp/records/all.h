// Every CTP record type, for code that handles all of them alike (bindings).
#pragma once

#include "ctp/records/session.h"
#include "ctp/records/instruments.h"
#include "ctp/records/account.h"
#include "ctp/records/positions.h"
#include "ctp/records/orders.h"
#include "ctp/records/rates.h"
#include "ctp/records/combinations.h"
#include "ctp/records/notices.h"

// The records in four parts, so that what is made for each record (its conversions, its Python
// class) can be compiled in four units side by side; VELMORA_CTP_RECORDS is all of them.
#define VELMORA_CTP_RECORDS_1(X) \
  X(CThostFtdcRspInfoField) \
  X(CThostFtdcReqAuthenticateField) \
  X(CThostFtdcRspAuthenticateField) \
  X(CThostFtdcReqUserLoginField) \
  X(CThostFtdcRspUserLoginField) \
  X(CThostFtdcFrontInfoField) \
  X(CThostFtdcQrySettlementInfoField) \
  X(CThostFtdcSettlementInfoField) \
  X(CThostFtdcSettlementInfoConfirmField) \
  X(CThostFtdcSpecificInstrumentField) \
  X(CThostFtdcQryInstrumentField) \
  X(CThostFtdcQryClassifiedInstrumentField) \
  X(CThostFtdcInstrumentField) \
  X(CThostFtdcQryDepthMarketDataField)
// Opens with the tick whose query record closes part 1, so a query and its answer may sit in
// different parts. A record belongs in exactly one part: listed in two, it would be expanded twice
// by VELMORA_CTP_RECORDS.
#define VELMORA_CTP_RECORDS_2(X) \
  X(CThostFtdcDepthMarketDataField) \
  X(CThostFtdcInstrumentStatusField) \
  X(CThostFtdcQryTradingAccountField) \
  X(CThostFtdcTradingAccountField) \
  X(CThostFtdcQryInvestorPositionField) \
  X(CThostFtdcInvestorPositionField) \
  X(CThostFtdcQryInvestorPositionDetailField) \
  X(CThostFtdcInvestorPositionDetailField) \
  X(CThostFtdcQryInvestorPositionCombineDetailField) \
  X(CThostFtdcInvestorPositionCombineDetailField) \
  X(CThostFtdcInvestorProductGroupMarginField) \
  X(CThostFtdcQryMaxOrderVolumeField) \
  X(CThostFtdcInputOrderField)
// Each entry but the last ends in a backslash. To append a record, add a backslash to the present
// last line and leave the new one without, or the list either stops early or swallows the line
// after it.
#define VELMORA_CTP_RECORDS_3(X) \
  X(CThostFtdcOrderField) \
  X(CThostFtdcInputOrderActionField) \
  X(CThostFtdcOrderActionField) \
  X(CThostFtdcQryOrderField) \
  X(CThostFtdcTradeField) \
  X(CThostFtdcQryTradeField) \
  X(CThostFtdcInputExecOrderField) \
  X(CThostFtdcExecOrderField) \
  X(CThostFtdcQuoteActionField) \
  X(CThostFtdcQryInstrumentMarginRateField) \
  X(CThostFtdcInstrumentMarginRateField) \
  X(CThostFtdcExchangeMarginRateField) \
  X(CThostFtdcQryInstrumentCommissionRateField)
// The parts are cut by count, not by header: they hold 14, 13, 13 and 13 records, so a new one
// fits best in a part with 13.
#define VELMORA_CTP_RECORDS_4(X) \
  X(CThostFtdcInstrumentCommissionRateField) \
  X(CThostFtdcQryBrokerTradingParamsField) \
  X(CThostFtdcBrokerTradingParamsField) \
  X(CThostFtdcQryOptionInstrTradeCostField) \
  X(CThostFtdcOptionInstrTradeCostField) \
  X(CThostFtdcQryOptionInstrCommRateField) \
  X(CThostFtdcOptionInstrCommRateField) \
  X(CThostFtdcInputCombActionField) \
  X(CThostFtdcCombActionField) \
  X(CThostFtdcQryCombLegField) \
  X(CThostFtdcCombLegField) \
  X(CThostFtdcBulletinField) \
  X(CThostFtdcTradingNoticeInfoField)
// Expands X once for each of the 53 records. Nothing is put between the expansions, so X has to
// bring its own semicolon or comma. A further part takes effect here only once it is added to this
// line.
#define VELMORA_CTP_RECORDS(X) \
  VELMORA_CTP_RECORDS_1(X) VELMORA_CTP_RECORDS_2(X) VELMORA_CTP_RECORDS_3(X) VELMORA_CTP_RECORDS_4(X)
