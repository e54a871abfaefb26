// CTP notices pushed by the broker or the exchange.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// An exchange bulletin.
#define CThostFtdcBulletinField_FIELDS(X) \
  X(std::string, Abstract)                \
  X(int, BulletinID)                      \
  X(std::string, ComeFrom)                \
  X(std::string, Content)                 \
  X(std::string, ExchangeID)              \
  X(std::string, MarketID)                \
  X(std::string, NewsType)                \
  X(char, NewsUrgency)                    \
  X(std::string, SendTime)                \
  X(int, SequenceNo)                      \
  X(std::string, TradingDay)              \
  X(std::string, URLLink)
VELMORA_CTP_RECORD(CThostFtdcBulletinField, CThostFtdcBulletinField_FIELDS);

// A trading notice from the broker.
#define CThostFtdcTradingNoticeInfoField_FIELDS(X) \
  X(std::string, BrokerID)                         \
  X(std::string, FieldContent)                     \
  X(std::string, InvestUnitID)                     \
  X(std::string, InvestorID)                       \
  X(std::string, SendTime)                         \
  X(int, SequenceNo)                               \
  X(int, SequenceSeries)
VELMORA_CTP_RECORD(CThostFtdcTradingNoticeInfoField, CThostFtdcTradingNoticeInfoField_FIELDS);

}  // namespace velmora::ctp
