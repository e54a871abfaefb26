// CTP instrument and quote records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of instruments; empty fields select all.
#define CThostFtdcQryInstrumentField_FIELDS(X) \
  X(std::string, ExchangeID)                   \
  X(std::string, ExchangeInstID)               \
  X(std::string, InstrumentID)                 \
  X(std::string, ProductID)
// The order check compares names character by character: ExchangeID and ExchangeInstID agree up to
// "ExchangeI", then 'D' (0x44) is below 'n' (0x6E), so ExchangeID comes first. A swapped pair
// stops the build at this line.
VELMORA_CTP_RECORD(CThostFtdcQryInstrumentField, CThostFtdcQryInstrumentField_FIELDS);

// Query of instruments by class.
#define CThostFtdcQryClassifiedInstrumentField_FIELDS(X) \
  X(char, ClassType)                                     \
  X(std::string, ExchangeID)                             \
  X(std::string, InstrumentID)                           \
  X(std::string, ProductID)                              \
  X(char, TradingType)
// Unlike the plain instrument query, this one has no ExchangeInstID and adds two one-character
// selectors. Those are '\0' when unset, not an empty string, so code that tests for "not given"
// must treat them differently from the text fields.
VELMORA_CTP_RECORD(CThostFtdcQryClassifiedInstrumentField,
                   CThostFtdcQryClassifiedInstrumentField_FIELDS);

// An instrument and its trading properties.
#define CThostFtdcInstrumentField_FIELDS(X) \
  X(char, CombinationType)                  \
  X(std::string, CreateDate)                \
  X(int, DeliveryMonth)                     \
  X(int, DeliveryYear)                      \
  X(std::string, EndDelivDate)              \
  X(std::string, ExchangeID)                \
  X(std::string, ExchangeInstID)            \
  X(std::string, ExpireDate)                \
  X(char, InstLifePhase)                    \
  X(std::string, InstrumentID)              \
  X(std::string, InstrumentName)            \
  X(int, IsTrading)                         \
  X(double, LongMarginRatio)                \
  X(int, MaxLimitOrderVolume)               \
  X(char, MaxMarginSideAlgorithm)           \
  X(int, MaxMarketOrderVolume)              \
  X(int, MinLimitOrderVolume)               \
  X(int, MinMarketOrderVolume)              \
  X(std::string, OpenDate)                  \
  X(char, OptionsType)                      \
  X(char, PositionDateType)                 \
  X(char, PositionType)                     \
  X(double, PriceTick)                      \
  X(char, ProductClass)                     \
  X(std::string, ProductID)                 \
  X(double, ShortMarginRatio)               \
  X(std::string, StartDelivDate)            \
  X(double, StrikePrice)                    \
  X(std::string, UnderlyingInstrID)         \
  X(double, UnderlyingMultiple)             \
  X(int, VolumeMultiple)
// Capitals sort below small letters, which decides several places here: InstLifePhase precedes
// InstrumentID because 'L' is below 'r' after "Inst". Likewise MaxMarginSideAlgorithm precedes
// MaxMarketOrderVolume, 'g' being below 'k' after "MaxMar". IsTrading is an int used as a flag,
// and VolumeMultiple is an int while UnderlyingMultiple is a double, so a conversion must not
// treat the two multiples alike.
VELMORA_CTP_RECORD(CThostFtdcInstrumentField, CThostFtdcInstrumentField_FIELDS);

// Query of an instrument's quote snapshot.
#define CThostFtdcQryDepthMarketDataField_FIELDS(X) \
  X(std::string, ExchangeID)                        \
  X(std::string, InstrumentID)                      \
  X(char, ProductClass)
// ProductClass is a single character here, as it is in the instrument record, while the instrument
// queries above select by the text field ProductID. The two are not interchangeable.
VELMORA_CTP_RECORD(CThostFtdcQryDepthMarketDataField, CThostFtdcQryDepthMarketDataField_FIELDS);

// A depth-market-data tick: last trade, day figures and five book levels.
#define CThostFtdcDepthMarketDataField_FIELDS(X) \
  X(std::string, ActionDay)                      \
  X(double, AskPrice1)                           \
  X(double, AskPrice2)                           \
  X(double, AskPrice3)                           \
  X(double, AskPrice4)                           \
  X(double, AskPrice5)                           \
  X(int, AskVolume1)                             \
  X(int, AskVolume2)                             \
  X(int, AskVolume3)                             \
  X(int, AskVolume4)                             \
  X(int, AskVolume5)                             \
  X(double, AveragePrice)                        \
  X(double, BandingLowerPrice)                   \
  X(double, BandingUpperPrice)                   \
  X(double, BidPrice1)                           \
  X(double, BidPrice2)                           \
  X(double, BidPrice3)                           \
  X(double, BidPrice4)                           \
  X(double, BidPrice5)                           \
  X(int, BidVolume1)                             \
  X(int, BidVolume2)                             \
  X(int, BidVolume3)                             \
  X(int, BidVolume4)                             \
  X(int, BidVolume5)                             \
  X(double, ClosePrice)                          \
  X(double, CurrDelta)                           \
  X(std::string, ExchangeID)                     \
  X(std::string, ExchangeInstID)                 \
  X(double, HighestPrice)                        \
  X(std::string, InstrumentID)                   \
  X(double, LastPrice)                           \
  X(double, LowerLimitPrice)                     \
  X(double, LowestPrice)                         \
  X(double, OpenInterest)                        \
  X(double, OpenPrice)                           \
  X(double, PreClosePrice)                       \
  X(double, PreDelta)                            \
  X(double, PreOpenInterest)                     \
  X(double, PreSettlementPrice)                  \
  X(double, SettlementPrice)                     \
  X(std::string, TradingDay)                     \
  X(double, Turnover)                            \
  X(int, UpdateMillisec)                         \
  X(std::string, UpdateTime)                     \
  X(double, UpperLimitPrice)                     \
  X(int, Volume)
// The numbered levels stay in numeric order only while they have one digit: an AskPrice10 would
// have to stand between AskPrice1 and AskPrice2, since the comparison meets '1' before '2'. For
// the same reason the five prices of a side come before its five volumes, so a level is not a
// neighbouring pair: AskPrice1 and AskVolume1 are five fields apart. OpenInterest is a double
// although Volume is an int. UpdateTime holds whole seconds in CTP, with the fraction in
// UpdateMillisec, so ordering ticks within a second needs both.
VELMORA_CTP_RECORD(CThostFtdcDepthMarketDataField, CThostFtdcDepthMarketDataField_FIELDS);

// Trading status of an instrument, pushed by the exchange.
#define CThostFtdcInstrumentStatusField_FIELDS(X) \
  X(char, EnterReason)                            \
  X(std::string, EnterTime)                       \
  X(std::string, ExchangeID)                      \
  X(std::string, InstrumentID)                    \
  X(char, InstrumentStatus)                       \
  X(std::string, SettlementGroupID)               \
  X(int, TradingSegmentSN)
// EnterTime is text without a date field beside it, so a receiver that needs the day must take it
// from elsewhere. EnterReason and InstrumentStatus are character codes: compare them with
// character constants, as the digit '2' is 50 as a number, not 2.
VELMORA_CTP_RECORD(CThostFtdcInstrumentStatusField, CThostFtdcInstrumentStatusField_FIELDS);

}  // namespace velmora::ctp
