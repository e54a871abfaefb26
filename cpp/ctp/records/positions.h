// CTP position, position-detail and combination-detail records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of the position summary.
#define CThostFtdcQryInvestorPositionField_FIELDS(X) \
  X(std::string, BrokerID)                           \
  X(std::string, ExchangeID)                         \
  X(std::string, InstrumentID)                       \
  X(std::string, InvestUnitID)                       \
  X(std::string, InvestorID)
// Each record is written once as an X-macro list and becomes a type here. The list goes in by bare
// name, without an argument, so the record macro can apply an X of its own to every (type, name)
// pair. Capitals sort before small letters, so InvestUnitID precedes InvestorID ('U' is 0x55, 'o'
// is 0x6F). A new field needs its sorted place and a trailing backslash on each list line but the
// last; a // comment inside the list would swallow the lines joined after it.
VELMORA_CTP_RECORD(CThostFtdcQryInvestorPositionField, CThostFtdcQryInvestorPositionField_FIELDS);

// Position summary of one instrument, direction and position date.
#define CThostFtdcInvestorPositionField_FIELDS(X) \
  X(std::string, BrokerID)                        \
  X(double, CashIn)                               \
  X(double, CloseAmount)                          \
  X(double, CloseProfit)                          \
  X(double, CloseProfitByDate)                    \
  X(double, CloseProfitByTrade)                   \
  X(int, CloseVolume)                             \
  X(int, CombLongFrozen)                          \
  X(int, CombPosition)                            \
  X(int, CombShortFrozen)                         \
  X(double, Commission)                           \
  X(std::string, ExchangeID)                      \
  X(double, ExchangeMargin)                       \
  X(double, FrozenCash)                           \
  X(double, FrozenCommission)                     \
  X(double, FrozenMargin)                         \
  X(char, HedgeFlag)                              \
  X(std::string, InstrumentID)                    \
  X(std::string, InvestUnitID)                    \
  X(std::string, InvestorID)                      \
  X(int, LongFrozen)                              \
  X(double, LongFrozenAmount)                     \
  X(double, MarginRateByMoney)                    \
  X(double, MarginRateByVolume)                   \
  X(double, OpenAmount)                           \
  X(double, OpenCost)                             \
  X(int, OpenVolume)                              \
  X(char, PosiDirection)                          \
  X(int, Position)                                \
  X(double, PositionCost)                         \
  X(char, PositionDate)                           \
  X(double, PositionProfit)                       \
  X(double, PreMargin)                            \
  X(double, PreSettlementPrice)                   \
  X(int, SettlementID)                            \
  X(double, SettlementPrice)                      \
  X(int, ShortFrozen)                             \
  X(double, ShortFrozenAmount)                    \
  X(int, TodayPosition)                           \
  X(std::string, TradingDay)                      \
  X(double, UseMargin)                            \
  X(int, YdPosition)
// One instrument can come back as several records, so a holding must be keyed by PosiDirection,
// PositionDate and HedgeFlag as well as InstrumentID. In CTP, YdPosition is the overnight volume
// at the start of the day and does not shrink as it is closed. What is left of it is Position -
// TodayPosition: 10 - 4 = 6, even while YdPosition still reads 8. A name that is a prefix of
// another sorts first, hence CloseProfit before CloseProfitByDate.
VELMORA_CTP_RECORD(CThostFtdcInvestorPositionField, CThostFtdcInvestorPositionField_FIELDS);

// Query of position details.
#define CThostFtdcQryInvestorPositionDetailField_FIELDS(X) \
  X(std::string, BrokerID)                                 \
  X(std::string, ExchangeID)                               \
  X(std::string, InstrumentID)                             \
  X(std::string, InvestUnitID)                             \
  X(std::string, InvestorID)
// The five fields are those of the summary query, yet this is a separate type:
// ReqQryInvestorPositionDetail takes this one and ReqQryInvestorPosition the other. A field added
// to one list does not reach the other, so a change meant for both queries has to be made twice.
VELMORA_CTP_RECORD(CThostFtdcQryInvestorPositionDetailField,
                   CThostFtdcQryInvestorPositionDetailField_FIELDS);

// Position detail: what is left open of one opening trade.
#define CThostFtdcInvestorPositionDetailField_FIELDS(X) \
  X(std::string, BrokerID)                              \
  X(double, CloseAmount)                                \
  X(double, CloseProfitByDate)                          \
  X(double, CloseProfitByTrade)                         \
  X(int, CloseVolume)                                   \
  X(std::string, CombInstrumentID)                      \
  X(char, Direction)                                    \
  X(double, ExchMargin)                                 \
  X(std::string, ExchangeID)                            \
  X(char, HedgeFlag)                                    \
  X(std::string, InstrumentID)                          \
  X(std::string, InvestUnitID)                          \
  X(std::string, InvestorID)                            \
  X(double, LastSettlementPrice)                        \
  X(double, Margin)                                     \
  X(double, MarginRateByMoney)                          \
  X(double, MarginRateByVolume)                         \
  X(std::string, OpenDate)                              \
  X(double, OpenPrice)                                  \
  X(double, PositionProfitByDate)                       \
  X(double, PositionProfitByTrade)                      \
  X(int, SettlementID)                                  \
  X(double, SettlementPrice)                            \
  X(char, SpecPosiType)                                 \
  X(int, TimeFirstVolume)                               \
  X(std::string, TradeID)                               \
  X(char, TradeType)                                    \
  X(std::string, TradingDay)                            \
  X(int, Volume)
// Volume is what is still open and CloseVolume what has been closed, so the open volume of an
// instrument and side is the sum of Volume over its details: trades with 3 and 2 left give 5.
// Direction holds a buy/sell code, and CTP's code for buy is the character '0', which differs from
// the unset value '\0'; a test for one must not stand in for the other. ExchMargin precedes
// ExchangeID because 'M' sorts before 'a'.
VELMORA_CTP_RECORD(CThostFtdcInvestorPositionDetailField,
                   CThostFtdcInvestorPositionDetailField_FIELDS);

// Query of combination details.
#define CThostFtdcQryInvestorPositionCombineDetailField_FIELDS(X) \
  X(std::string, BrokerID)                                        \
  X(std::string, CombInstrumentID)                                \
  X(std::string, ExchangeID)                                      \
  X(std::string, InvestUnitID)                                    \
  X(std::string, InvestorID)
// This query selects by CombInstrumentID, the code of the combination, where the summary and
// detail queries select by InstrumentID. The leg's own InstrumentID appears only in the answer
// record.
VELMORA_CTP_RECORD(CThostFtdcQryInvestorPositionCombineDetailField,
                   CThostFtdcQryInvestorPositionCombineDetailField_FIELDS);

// One leg of one exchange combination held by the account.
#define CThostFtdcInvestorPositionCombineDetailField_FIELDS(X) \
  X(std::string, BrokerID)                                     \
  X(std::string, ComTradeID)                                   \
  X(std::string, CombInstrumentID)                             \
  X(char, Direction)                                           \
  X(double, ExchMargin)                                        \
  X(std::string, ExchangeID)                                   \
  X(char, HedgeFlag)                                           \
  X(std::string, InstrumentID)                                 \
  X(std::string, InvestUnitID)                                 \
  X(std::string, InvestorID)                                   \
  X(int, LegID)                                                \
  X(int, LegMultiple)                                          \
  X(double, Margin)                                            \
  X(double, MarginRateByMoney)                                 \
  X(double, MarginRateByVolume)                                \
  X(std::string, OpenDate)                                     \
  X(int, SettlementID)                                         \
  X(int, TotalAmt)                                             \
  X(int, TradeGroupID)                                         \
  X(std::string, TradeID)                                      \
  X(std::string, TradingDay)
// Legs of one combination share a ComTradeID and are told apart by LegID, so a combination of two
// legs takes two records and counting records would count it twice. TotalAmt is an int volume, not
// money, whatever its name suggests. ComTradeID precedes CombInstrumentID because 'T' sorts before
// 'b'.
VELMORA_CTP_RECORD(CThostFtdcInvestorPositionCombineDetailField,
                   CThostFtdcInvestorPositionCombineDetailField_FIELDS);

// Margin of a product group.
#define CThostFtdcInvestorProductGroupMarginField_FIELDS(X) \
  X(std::string, BrokerID)                                  \
  X(double, CloseProfit)                                    \
  X(double, Commission)                                     \
  X(double, ExchMargin)                                     \
  X(double, FrozenCash)                                     \
  X(double, FrozenCommission)                               \
  X(double, FrozenMargin)                                   \
  X(char, HedgeFlag)                                        \
  X(std::string, InvestorID)                                \
  X(double, LongUseMargin)                                  \
  X(double, PositionProfit)                                 \
  X(std::string, ProductGroupID)                            \
  X(int, SettlementID)                                      \
  X(double, ShortUseMargin)                                 \
  X(std::string, TradingDay)                                \
  X(double, UseMargin)
// The record has no InstrumentID, ExchangeID or InvestUnitID: its figures belong to the whole
// ProductGroupID and cannot be split back to single contracts from here. Long and short margin are
// carried beside UseMargin, so read UseMargin for the total instead of assuming that it equals
// their sum.
VELMORA_CTP_RECORD(CThostFtdcInvestorProductGroupMarginField,
                   CThostFtdcInvestorProductGroupMarginField_FIELDS);

// Largest volume an order may have.
#define CThostFtdcQryMaxOrderVolumeField_FIELDS(X) \
  X(std::string, BrokerID)                         \
  X(char, Direction)                               \
  X(std::string, ExchangeID)                       \
  X(char, HedgeFlag)                               \
  X(std::string, InstrumentID)                     \
  X(std::string, InvestUnitID)                     \
  X(std::string, InvestorID)                       \
  X(int, MaxVolume)                                \
  X(char, OffsetFlag)
// Despite the Qry in its name, this record also carries the result: the other fields say which
// order is meant, and MaxVolume is the answer, delivered by OnRspQryMaxOrderVolume. The limit
// holds for that Direction, OffsetFlag and HedgeFlag together, so it should not be reused for an
// order that differs in one of them.
VELMORA_CTP_RECORD(CThostFtdcQryMaxOrderVolumeField, CThostFtdcQryMaxOrderVolumeField_FIELDS);

}  // namespace velmora::ctp
