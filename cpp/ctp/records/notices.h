// CTP notices pushed by the broker or the exchange.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// An exchange bulletin.
struct CThostFtdcBulletinField {
  std::string Abstract;
  int BulletinID = 0;
  std::string ComeFrom;
  std::string Content;
  std::string ExchangeID;
  std::string MarketID;
  std::string NewsType;
  char NewsUrgency = '\0';
  std::string SendTime;
  int SequenceNo = 0;
  std::string TradingDay;
  std::string URLLink;
  static constexpr auto fields = std::make_tuple(
      core::field("Abstract", &CThostFtdcBulletinField::Abstract),
      core::field("BulletinID", &CThostFtdcBulletinField::BulletinID),
      core::field("ComeFrom", &CThostFtdcBulletinField::ComeFrom),
      core::field("Content", &CThostFtdcBulletinField::Content),
      core::field("ExchangeID", &CThostFtdcBulletinField::ExchangeID),
      core::field("MarketID", &CThostFtdcBulletinField::MarketID),
      core::field("NewsType", &CThostFtdcBulletinField::NewsType),
      core::field("NewsUrgency", &CThostFtdcBulletinField::NewsUrgency),
      core::field("SendTime", &CThostFtdcBulletinField::SendTime),
      core::field("SequenceNo", &CThostFtdcBulletinField::SequenceNo),
      core::field("TradingDay", &CThostFtdcBulletinField::TradingDay),
      core::field("URLLink", &CThostFtdcBulletinField::URLLink));
};
static_assert(fields_ascending<CThostFtdcBulletinField>());

// A trading notice from the broker.
struct CThostFtdcTradingNoticeInfoField {
  std::string BrokerID;
  std::string FieldContent;
  std::string InvestUnitID;
  std::string InvestorID;
  std::string SendTime;
  int SequenceNo = 0;
  int SequenceSeries = 0;
  static constexpr auto fields = std::make_tuple(
      core::field("BrokerID", &CThostFtdcTradingNoticeInfoField::BrokerID),
      core::field("FieldContent", &CThostFtdcTradingNoticeInfoField::FieldContent),
      core::field("InvestUnitID", &CThostFtdcTradingNoticeInfoField::InvestUnitID),
      core::field("InvestorID", &CThostFtdcTradingNoticeInfoField::InvestorID),
      core::field("SendTime", &CThostFtdcTradingNoticeInfoField::SendTime),
      core::field("SequenceNo", &CThostFtdcTradingNoticeInfoField::SequenceNo),
      core::field("SequenceSeries", &CThostFtdcTradingNoticeInfoField::SequenceSeries));
};
static_assert(fields_ascending<CThostFtdcTradingNoticeInfoField>());

}  // namespace velmora::ctp
