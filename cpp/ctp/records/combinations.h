// CTP exchange combination records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// A request to combine legs into, or split, an exchange combination.
#define CThostFtdcInputCombActionField_FIELDS(X) \
  X(std::string, BrokerID)                       \
  X(std::string, CombActionRef)                  \
  X(char, CombDirection)                         \
  X(char, Direction)                             \
  X(std::string, ExchangeID)                     \
  X(char, HedgeFlag)                             \
  X(std::string, InstrumentID)                   \
  X(std::string, InvestUnitID)                   \
  X(std::string, InvestorID)                     \
  X(std::string, UserID)                         \
  X(int, Volume)
VELMORA_CTP_RECORD(CThostFtdcInputCombActionField, CThostFtdcInputCombActionField_FIELDS);

// A combination action as the exchange keeps it.
#define CThostFtdcCombActionField_FIELDS(X) \
  X(std::string, ActionLocalID)             \
  X(char, ActionStatus)                     \
  X(std::string, BrokerID)                  \
  X(std::string, ComTradeID)                \
  X(std::string, CombActionRef)             \
  X(char, CombDirection)                    \
  X(char, Direction)                        \
  X(std::string, ExchangeID)                \
  X(int, FrontID)                           \
  X(char, HedgeFlag)                        \
  X(std::string, InstrumentID)              \
  X(std::string, InvestUnitID)              \
  X(std::string, InvestorID)                \
  X(int, NotifySequence)                    \
  X(int, SequenceNo)                        \
  X(int, SessionID)                         \
  X(int, SettlementID)                      \
  X(std::string, StatusMsg)                 \
  X(std::string, TradingDay)                \
  X(std::string, UserID)                    \
  X(int, Volume)
VELMORA_CTP_RECORD(CThostFtdcCombActionField, CThostFtdcCombActionField_FIELDS);

// Query of the combinations a leg belongs to.
#define CThostFtdcQryCombLegField_FIELDS(X) \
  X(std::string, LegInstrumentID)
VELMORA_CTP_RECORD(CThostFtdcQryCombLegField, CThostFtdcQryCombLegField_FIELDS);

// One leg of a combination instrument.
#define CThostFtdcCombLegField_FIELDS(X) \
  X(std::string, CombInstrumentID)       \
  X(char, Direction)                     \
  X(int, ImplyLevel)                     \
  X(int, LegID)                          \
  X(std::string, LegInstrumentID)        \
  X(int, LegMultiple)
VELMORA_CTP_RECORD(CThostFtdcCombLegField, CThostFtdcCombLegField_FIELDS);

}  // namespace velmora::ctp
