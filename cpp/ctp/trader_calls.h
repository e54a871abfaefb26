// The trader API's requests and callbacks as lists, so the Spi class, its
// Python binding and the paper exchange's dispatch are made from one source.
// Each entry: (name, record type, parameter name).
#pragma once

#include "ctp/records/all.h"

// Answers: (record*, CThostFtdcRspInfoField*, int nRequestID, bool bIsLast).
#define VELMORA_CTP_TRADER_RSP(X)                                                        \
  X(OnRspAuthenticate, CThostFtdcRspAuthenticateField, pRspAuthenticateField)            \
  X(OnRspUserLogin, CThostFtdcRspUserLoginField, pRspUserLogin)                          \
  X(OnRspQrySettlementInfo, CThostFtdcSettlementInfoField, pSettlementInfo)              \
  X(OnRspSettlementInfoConfirm, CThostFtdcSettlementInfoConfirmField,                    \
    pSettlementInfoConfirm)                                                              \
  X(OnRspQryInstrument, CThostFtdcInstrumentField, pInstrument)                          \
  X(OnRspQryClassifiedInstrument, CThostFtdcInstrumentField, pInstrument)                \
  X(OnRspQryTradingAccount, CThostFtdcTradingAccountField, pTradingAccount)              \
  X(OnRspQryInvestorPositionDetail, CThostFtdcInvestorPositionDetailField,               \
    pInvestorPositionDetail)                                                             \
  X(OnRspQryInvestorPosition, CThostFtdcInvestorPositionField, pInvestorPosition)        \
  X(OnRspQryInvestorPositionCombineDetail, CThostFtdcInvestorPositionCombineDetailField, \
    pInvestorPositionCombineDetail)                                                      \
  X(OnRspQryDepthMarketData, CThostFtdcDepthMarketDataField, pDepthMarketData)           \
  X(OnRspQryOrder, CThostFtdcOrderField, pOrder)                                         \
  X(OnRspQryTrade, CThostFtdcTradeField, pTrade)                                         \
  X(OnRspOrderInsert, CThostFtdcInputOrderField, pInputOrder)                            \
  X(OnRspOrderAction, CThostFtdcInputOrderActionField, pInputOrderAction)                \
  X(OnRspQryInstrumentMarginRate, CThostFtdcInstrumentMarginRateField,                   \
    pInstrumentMarginRate)                                                               \
  X(OnRspQryInstrumentCommissionRate, CThostFtdcInstrumentCommissionRateField,           \
    pInstrumentCommissionRate)                                                           \
  X(OnRspQryBrokerTradingParams, CThostFtdcBrokerTradingParamsField,                     \
    pBrokerTradingParams)                                                                \
  X(OnRspQryOptionInstrTradeCost, CThostFtdcOptionInstrTradeCostField,                   \
    pOptionInstrTradeCost)                                                               \
  X(OnRspQryOptionInstrCommRate, CThostFtdcOptionInstrCommRateField,                     \
    pOptionInstrCommRate)                                                                \
  X(OnRspCombActionInsert, CThostFtdcInputCombActionField, pInputCombAction)             \
  X(OnRspQryCombLeg, CThostFtdcCombLegField, pCombLeg)                                   \
  X(OnRspQryExchangeMarginRate, CThostFtdcExchangeMarginRateField, pExchangeMarginRate)  \
  X(OnRspQryMaxOrderVolume, CThostFtdcQryMaxOrderVolumeField, pQryMaxOrderVolume)        \
  X(OnRspQryInvestorProductGroupMargin, CThostFtdcInvestorProductGroupMarginField,       \
    pInvestorProductGroupMargin)

// Returns pushed on the flows: (record*).
#define VELMORA_CTP_TRADER_RTN(X)                                                 \
  X(OnRtnOrder, CThostFtdcOrderField, pOrder)                                     \
  X(OnRtnTrade, CThostFtdcTradeField, pTrade)                                     \
  X(OnRtnCombAction, CThostFtdcCombActionField, pCombAction)                      \
  X(OnRtnInstrumentStatus, CThostFtdcInstrumentStatusField, pInstrumentStatus)    \
  X(OnRtnBulletin, CThostFtdcBulletinField, pBulletin)                            \
  X(OnRtnTradingNotice, CThostFtdcTradingNoticeInfoField, pTradingNoticeInfo)     \
  X(OnRtnExecOrder, CThostFtdcExecOrderField, pExecOrder)

// Error returns: (record*, CThostFtdcRspInfoField*).
#define VELMORA_CTP_TRADER_ERRRTN(X)                                               \
  X(OnErrRtnOrderInsert, CThostFtdcInputOrderField, pInputOrder)                   \
  X(OnErrRtnOrderAction, CThostFtdcOrderActionField, pOrderAction)                 \
  X(OnErrRtnCombActionInsert, CThostFtdcInputCombActionField, pInputCombAction)    \
  X(OnErrRtnQuoteAction, CThostFtdcQuoteActionField, pQuoteAction)

// Requests: int name(record*, int nRequestID).
#define VELMORA_CTP_TRADER_REQ(X)                                                          \
  X(ReqAuthenticate, CThostFtdcReqAuthenticateField, pReqAuthenticateField)                \
  X(ReqUserLogin, CThostFtdcReqUserLoginField, pReqUserLoginField)                         \
  X(ReqQrySettlementInfo, CThostFtdcQrySettlementInfoField, pQrySettlementInfo)            \
  X(ReqSettlementInfoConfirm, CThostFtdcSettlementInfoConfirmField, pSettlementInfoConfirm) \
  X(ReqQryInstrument, CThostFtdcQryInstrumentField, pQryInstrument)                        \
  X(ReqQryClassifiedInstrument, CThostFtdcQryClassifiedInstrumentField,                    \
    pQryClassifiedInstrument)                                                              \
  X(ReqQryTradingAccount, CThostFtdcQryTradingAccountField, pQryTradingAccount)            \
  X(ReqQryInvestorPositionDetail, CThostFtdcQryInvestorPositionDetailField,                \
    pQryInvestorPositionDetail)                                                            \
  X(ReqQryInvestorPosition, CThostFtdcQryInvestorPositionField, pQryInvestorPosition)      \
  X(ReqQryInvestorPositionCombineDetail, CThostFtdcQryInvestorPositionCombineDetailField,  \
    pQryInvestorPositionCombineDetail)                                                     \
  X(ReqQryDepthMarketData, CThostFtdcQryDepthMarketDataField, pQryDepthMarketData)         \
  X(ReqQryOrder, CThostFtdcQryOrderField, pQryOrder)                                       \
  X(ReqQryTrade, CThostFtdcQryTradeField, pQryTrade)                                       \
  X(ReqOrderInsert, CThostFtdcInputOrderField, pInputOrder)                                \
  X(ReqOrderAction, CThostFtdcInputOrderActionField, pInputOrderAction)                    \
  X(ReqQryInstrumentMarginRate, CThostFtdcQryInstrumentMarginRateField,                    \
    pQryInstrumentMarginRate)                                                              \
  X(ReqQryInstrumentCommissionRate, CThostFtdcQryInstrumentCommissionRateField,            \
    pQryInstrumentCommissionRate)                                                          \
  X(ReqQryBrokerTradingParams, CThostFtdcQryBrokerTradingParamsField,                      \
    pQryBrokerTradingParams)                                                               \
  X(ReqQryOptionInstrTradeCost, CThostFtdcQryOptionInstrTradeCostField,                    \
    pQryOptionInstrTradeCost)                                                              \
  X(ReqQryOptionInstrCommRate, CThostFtdcQryOptionInstrCommRateField,                      \
    pQryOptionInstrCommRate)                                                               \
  X(ReqCombActionInsert, CThostFtdcInputCombActionField, pInputCombAction)                 \
  X(ReqQryCombLeg, CThostFtdcQryCombLegField, pQryCombLeg)
