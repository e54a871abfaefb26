// CTP order, cancel and trade records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// An order as the client sends it.
#define CThostFtdcInputOrderField_FIELDS(X) \
  X(std::string, BrokerID)                  \
  X(std::string, BusinessUnit)              \
  X(std::string, ClientID)                  \
  X(std::string, CombHedgeFlag)             \
  X(std::string, CombOffsetFlag)            \
  X(char, ContingentCondition)              \
  X(std::string, CurrencyID)                \
  X(char, Direction)                        \
  X(std::string, ExchangeID)                \
  X(char, ForceCloseReason)                 \
  X(std::string, GTDDate)                   \
  X(std::string, InstrumentID)              \
  X(std::string, InvestUnitID)              \
  X(std::string, InvestorID)                \
  X(int, IsAutoSuspend)                     \
  X(int, IsSwapOrder)                       \
  X(double, LimitPrice)                     \
  X(int, MinVolume)                         \
  X(std::string, OrderMemo)                 \
  X(char, OrderPriceType)                   \
  X(std::string, OrderRef)                  \
  X(int, RequestID)                         \
  X(double, StopPrice)                      \
  X(char, TimeCondition)                    \
  X(int, UserForceClose)                    \
  X(std::string, UserID)                    \
  X(char, VolumeCondition)                  \
  X(int, VolumeTotalOriginal)
// The sort is case-sensitive, so InvestUnitID comes before InvestorID: after "Invest", 'U' (0x55)
// is below 'o' (0x6F). An editor's case-insensitive sort would swap them and fail the check.
// CombHedgeFlag and CombOffsetFlag are strings because CTP gives them one character per leg; an
// order in a single instrument uses the first character. OrderRef is text while RequestID is an
// int, so the two references must not be converted the same way.
VELMORA_CTP_RECORD(CThostFtdcInputOrderField, CThostFtdcInputOrderField_FIELDS);

// An order as the exchange keeps it: status, volumes, times.
#define CThostFtdcOrderField_FIELDS(X) \
  X(std::string, ActiveTime)           \
  X(std::string, ActiveTraderID)       \
  X(std::string, ActiveUserID)         \
  X(std::string, BrokerID)             \
  X(int, BrokerOrderSeq)               \
  X(std::string, BusinessUnit)         \
  X(std::string, CancelTime)           \
  X(std::string, ClearingPartID)       \
  X(std::string, ClientID)             \
  X(std::string, CombHedgeFlag)        \
  X(std::string, CombOffsetFlag)       \
  X(char, ContingentCondition)         \
  X(char, Direction)                   \
  X(std::string, ExchangeID)           \
  X(std::string, ExchangeInstID)       \
  X(char, ForceCloseReason)            \
  X(int, FrontID)                      \
  X(std::string, GTDDate)              \
  X(std::string, InsertDate)           \
  X(std::string, InsertTime)           \
  X(int, InstallID)                    \
  X(std::string, InstrumentID)         \
  X(std::string, InvestUnitID)         \
  X(std::string, InvestorID)           \
  X(int, IsAutoSuspend)                \
  X(int, IsSwapOrder)                  \
  X(double, LimitPrice)                \
  X(int, MinVolume)                    \
  X(int, NotifySequence)               \
  X(std::string, OrderLocalID)         \
  X(std::string, OrderMemo)            \
  X(char, OrderPriceType)              \
  X(std::string, OrderRef)             \
  X(char, OrderSource)                 \
  X(char, OrderStatus)                 \
  X(char, OrderSubmitStatus)           \
  X(std::string, OrderSysID)           \
  X(char, OrderType)                   \
  X(std::string, ParticipantID)        \
  X(std::string, RelativeOrderSysID)   \
  X(int, RequestID)                    \
  X(int, SequenceNo)                   \
  X(int, SessionID)                    \
  X(int, SettlementID)                 \
  X(std::string, StatusMsg)            \
  X(double, StopPrice)                 \
  X(std::string, SuspendTime)          \
  X(char, TimeCondition)               \
  X(std::string, TraderID)             \
  X(std::string, TradingDay)           \
  X(std::string, UpdateTime)           \
  X(int, UserForceClose)               \
  X(std::string, UserID)               \
  X(std::string, UserProductInfo)      \
  X(char, VolumeCondition)             \
  X(int, VolumeTotal)                  \
  X(int, VolumeTotalOriginal)          \
  X(int, VolumeTraded)                 \
  X(int, ZCETotalTradedVolume)
// Repeats each field of the input order except CurrencyID and adds what is learned after sending,
// so an order can't be turned back into its input without supplying the currency. In CTP,
// VolumeTotal is what remains open, not the size: an order for 10 with 3 filled has
// VolumeTotalOriginal 10, VolumeTraded 3 and VolumeTotal 7. FrontID, SessionID and OrderRef
// together identify the order from the client's side, ExchangeID and OrderSysID from the
// exchange's. VolumeTotal sorts before VolumeTotalOriginal because a name that is a prefix of
// another is the lesser.
VELMORA_CTP_RECORD(CThostFtdcOrderField, CThostFtdcOrderField_FIELDS);

// A cancel request as the client sends it.
#define CThostFtdcInputOrderActionField_FIELDS(X) \
  X(char, ActionFlag)                             \
  X(std::string, BrokerID)                        \
  X(std::string, ExchangeID)                      \
  X(int, FrontID)                                 \
  X(std::string, InstrumentID)                    \
  X(std::string, InvestUnitID)                    \
  X(std::string, InvestorID)                      \
  X(double, LimitPrice)                           \
  X(int, OrderActionRef)                          \
  X(std::string, OrderMemo)                       \
  X(std::string, OrderRef)                        \
  X(std::string, OrderSysID)                      \
  X(int, RequestID)                               \
  X(int, SessionID)                               \
  X(std::string, UserID)                          \
  X(int, VolumeChange)
// CTP lets a cancel name its order in two ways: by FrontID, SessionID and OrderRef, or by
// ExchangeID and OrderSysID. That is why both sets are present. OrderActionRef numbers the cancel
// itself and is an int, whereas OrderRef points to the order and is text; mixing them up would aim
// at the wrong thing. ActionFlag says what is to be done, with LimitPrice and VolumeChange there
// for a change rather than a removal.
VELMORA_CTP_RECORD(CThostFtdcInputOrderActionField, CThostFtdcInputOrderActionField_FIELDS);

// A cancel as the exchange saw it.
#define CThostFtdcOrderActionField_FIELDS(X) \
  X(std::string, ActionDate)                 \
  X(char, ActionFlag)                        \
  X(std::string, ActionLocalID)              \
  X(std::string, ActionTime)                 \
  X(std::string, BrokerID)                   \
  X(std::string, BusinessUnit)               \
  X(std::string, ClientID)                   \
  X(std::string, ExchangeID)                 \
  X(int, FrontID)                            \
  X(int, InstallID)                          \
  X(std::string, InstrumentID)               \
  X(std::string, InvestUnitID)               \
  X(std::string, InvestorID)                 \
  X(double, LimitPrice)                      \
  X(int, OrderActionRef)                     \
  X(char, OrderActionStatus)                 \
  X(std::string, OrderLocalID)               \
  X(std::string, OrderMemo)                  \
  X(std::string, OrderRef)                   \
  X(std::string, OrderSysID)                 \
  X(std::string, ParticipantID)              \
  X(int, RequestID)                          \
  X(int, SessionID)                          \
  X(std::string, StatusMsg)                  \
  X(std::string, TraderID)                   \
  X(std::string, UserID)                     \
  X(int, VolumeChange)
// Holds the 16 fields of the cancel request with the same names and types, plus 11 of its own, 27
// in all, so a request can be copied across field by field. ActionLocalID belongs to the cancel
// and OrderLocalID to the order it targets. OrderActionStatus describes the cancel's own progress
// and doesn't tell the state of the order, which is in OrderStatus of the order record.
VELMORA_CTP_RECORD(CThostFtdcOrderActionField, CThostFtdcOrderActionField_FIELDS);

// Query of today's orders.
#define CThostFtdcQryOrderField_FIELDS(X) \
  X(std::string, BrokerID)                \
  X(std::string, ExchangeID)              \
  X(std::string, InsertTimeEnd)           \
  X(std::string, InsertTimeStart)         \
  X(std::string, InstrumentID)            \
  X(std::string, InvestUnitID)            \
  X(std::string, InvestorID)              \
  X(std::string, OrderSysID)
// Sorting by name puts the end of the time range before its start, as 'E' is below 'S' after
// "InsertTime". Code that reads or fills the fields by position has to expect InsertTimeEnd first;
// setting them by name avoids swapping the bounds. The fields are all text, so there is no '\0'
// code to consider in this query.
VELMORA_CTP_RECORD(CThostFtdcQryOrderField, CThostFtdcQryOrderField_FIELDS);

// A fill.
#define CThostFtdcTradeField_FIELDS(X) \
  X(std::string, BrokerID)             \
  X(int, BrokerOrderSeq)               \
  X(std::string, BusinessUnit)         \
  X(std::string, ClearingPartID)       \
  X(std::string, ClientID)             \
  X(char, Direction)                   \
  X(std::string, ExchangeID)           \
  X(std::string, ExchangeInstID)       \
  X(char, HedgeFlag)                   \
  X(std::string, InstrumentID)         \
  X(std::string, InvestUnitID)         \
  X(std::string, InvestorID)           \
  X(char, OffsetFlag)                  \
  X(std::string, OrderLocalID)         \
  X(std::string, OrderRef)             \
  X(std::string, OrderSysID)           \
  X(std::string, ParticipantID)        \
  X(double, Price)                     \
  X(char, PriceSource)                 \
  X(int, SequenceNo)                   \
  X(int, SettlementID)                 \
  X(std::string, TradeDate)            \
  X(std::string, TradeID)              \
  X(char, TradeSource)                 \
  X(std::string, TradeTime)            \
  X(char, TradeType)                   \
  X(std::string, TraderID)             \
  X(std::string, TradingDay)           \
  X(char, TradingRole)                 \
  X(std::string, UserID)               \
  X(int, Volume)
// HedgeFlag and OffsetFlag are single characters here, where the order has the strings
// CombHedgeFlag and CombOffsetFlag. There is no FrontID or SessionID, so a fill can't be matched
// to its order by the client-side triple; ExchangeID with OrderSysID does that. The names starting
// with "Trad" need care when one is added: TradeType precedes TraderID because 'T' is below 'r'
// after "Trade", and TraderID precedes TradingDay because 'e' is below 'i' after "Trad".
VELMORA_CTP_RECORD(CThostFtdcTradeField, CThostFtdcTradeField_FIELDS);

// Query of today's fills.
#define CThostFtdcQryTradeField_FIELDS(X) \
  X(std::string, BrokerID)                \
  X(std::string, ExchangeID)              \
  X(std::string, InstrumentID)            \
  X(std::string, InvestUnitID)            \
  X(std::string, InvestorID)              \
  X(std::string, TradeID)                 \
  X(std::string, TradeTimeEnd)            \
  X(std::string, TradeTimeStart)
// Has no OrderSysID, unlike the order query, so the fills of one order can't be requested by its
// number and must be picked out of the answer. TradeID comes before the time bounds since 'I' is
// below 'T' after "Trade", and here too the end bound is listed ahead of the start.
VELMORA_CTP_RECORD(CThostFtdcQryTradeField, CThostFtdcQryTradeField_FIELDS);

// An option exercise request.
#define CThostFtdcInputExecOrderField_FIELDS(X) \
  X(char, ActionType)                           \
  X(std::string, BrokerID)                      \
  X(char, CloseFlag)                            \
  X(std::string, ExchangeID)                    \
  X(std::string, ExecOrderRef)                  \
  X(char, HedgeFlag)                            \
  X(std::string, InstrumentID)                  \
  X(std::string, InvestUnitID)                  \
  X(std::string, InvestorID)                    \
  X(char, OffsetFlag)                           \
  X(char, PositionDirection)                    \
  X(int, RequestID)                             \
  X(char, ReservePositionFlag)                  \
  X(std::string, UserID)                        \
  X(int, Volume)
// The client's reference is ExecOrderRef, not OrderRef, so exercise requests and ordinary orders
// need separate lookups. The flags are single characters, with no per-leg strings as in an order.
// RequestID stands before ReservePositionFlag because 'q' is below 's' after "Re", and ExchangeID
// before ExecOrderRef because 'c' is below 'e' after "Ex".
VELMORA_CTP_RECORD(CThostFtdcInputExecOrderField, CThostFtdcInputExecOrderField_FIELDS);

// An option exercise order as the exchange keeps it.
#define CThostFtdcExecOrderField_FIELDS(X) \
  X(char, ActionType)                      \
  X(std::string, BrokerID)                 \
  X(char, CloseFlag)                       \
  X(std::string, ExchangeID)               \
  X(std::string, ExecOrderRef)             \
  X(std::string, ExecOrderSysID)           \
  X(char, ExecResult)                      \
  X(int, FrontID)                          \
  X(char, HedgeFlag)                       \
  X(std::string, InsertDate)               \
  X(std::string, InsertTime)               \
  X(std::string, InstrumentID)             \
  X(std::string, InvestorID)               \
  X(char, OffsetFlag)                      \
  X(char, PositionDirection)               \
  X(int, RequestID)                        \
  X(char, ReservePositionFlag)             \
  X(int, SessionID)                        \
  X(std::string, StatusMsg)                \
  X(std::string, TradingDay)               \
  X(std::string, UserID)                   \
  X(int, Volume)
// Carries 14 of the request's 15 fields; InvestUnitID is the one without a counterpart, so a
// caller that needs it must keep it from the request. The eight added fields give the exchange's
// number, the result, the sender's front and session, the times, the message and the trading day.
// ExecResult is a code of its own, to be read instead of OrderStatus, which this record doesn't
// have.
VELMORA_CTP_RECORD(CThostFtdcExecOrderField, CThostFtdcExecOrderField_FIELDS);

// A market maker's quote cancel.
#define CThostFtdcQuoteActionField_FIELDS(X) \
  X(char, ActionFlag)                        \
  X(std::string, BrokerID)                   \
  X(std::string, ExchangeID)                 \
  X(int, FrontID)                            \
  X(std::string, InstrumentID)               \
  X(std::string, InvestorID)                 \
  X(int, QuoteActionRef)                     \
  X(std::string, QuoteRef)                   \
  X(std::string, QuoteSysID)                 \
  X(int, RequestID)                          \
  X(int, SessionID)                          \
  X(std::string, StatusMsg)                  \
  X(std::string, UserID)
// Names a quote by the same two routes as an order cancel, with QuoteRef and QuoteSysID in place
// of the order's fields. QuoteActionRef is an int and numbers the cancel; QuoteRef is text and
// numbers the quote. It has no price or volume field, so it can't express a partial change.
// StatusMsg is part of this record, while the order cancel has it only in the exchange's version
// and not in the client's request.
VELMORA_CTP_RECORD(CThostFtdcQuoteActionField, CThostFtdcQuoteActionField_FIELDS);

}  // namespace velmora::ctp
