// CTP margin and commission rate records.
// Fields are declared in ascending code-point order of their names: the order in
// which every conversion lists them. Text is std::string, one-character codes
// are char ('\0' when unset), volumes int, prices and money double.
#pragma once

#include <string>

#include "ctp/records/field_order.h"

namespace velmora::ctp {

// Query of margin rates.
#define CThostFtdcQryInstrumentMarginRateField_FIELDS(X) \
  X(std::string, BrokerID)                               \
  X(std::string, ExchangeID)                             \
  X(char, HedgeFlag)                                     \
  X(std::string, InstrumentID)                           \
  X(std::string, InvestUnitID)                           \
  X(std::string, InvestorID)
// HedgeFlag is part of the question because margin rates can differ by hedge type; the commission
// query further down has no such field. A char left unset is '\0', which is not the same as a flag
// of '0'.
VELMORA_CTP_RECORD(CThostFtdcQryInstrumentMarginRateField,
                   CThostFtdcQryInstrumentMarginRateField_FIELDS);

// Margin rates of an instrument for the account.
#define CThostFtdcInstrumentMarginRateField_FIELDS(X) \
  X(std::string, BrokerID)                            \
  X(std::string, ExchangeID)                          \
  X(char, HedgeFlag)                                  \
  X(std::string, InstrumentID)                        \
  X(std::string, InvestUnitID)                        \
  X(std::string, InvestorID)                          \
  X(char, InvestorRange)                              \
  X(int, IsRelative)                                  \
  X(double, LongMarginRatioByMoney)                   \
  X(double, LongMarginRatioByVolume)                  \
  X(double, ShortMarginRatioByMoney)                  \
  X(double, ShortMarginRatioByVolume)
// Long and short sides have their own pair of ratios, and both members of a pair count: margin =
// price * multiplier * volume * ByMoney + volume * ByVolume. Two lots at 4000 with multiplier 10,
// ByMoney 0.1 and ByVolume 0 need 8000. IsRelative is an int flag and must be looked at before the
// ratios are taken as absolute.
VELMORA_CTP_RECORD(CThostFtdcInstrumentMarginRateField, CThostFtdcInstrumentMarginRateField_FIELDS);

// Margin rates the exchange charges.
#define CThostFtdcExchangeMarginRateField_FIELDS(X) \
  X(std::string, BrokerID)                          \
  X(std::string, ExchangeID)                        \
  X(char, HedgeFlag)                                \
  X(std::string, InstrumentID)                      \
  X(double, LongMarginRatioByMoney)                 \
  X(double, LongMarginRatioByVolume)                \
  X(double, ShortMarginRatioByMoney)                \
  X(double, ShortMarginRatioByVolume)
// The four ratios have the names they have in the account's record, but there is no InvestorID,
// InvestorRange or IsRelative, since these rates are not set per investor. Code that reads both
// records must not expect those fields here.
VELMORA_CTP_RECORD(CThostFtdcExchangeMarginRateField, CThostFtdcExchangeMarginRateField_FIELDS);

// Query of commission rates.
#define CThostFtdcQryInstrumentCommissionRateField_FIELDS(X) \
  X(std::string, BrokerID)                                   \
  X(std::string, ExchangeID)                                 \
  X(std::string, InstrumentID)                               \
  X(std::string, InvestUnitID)                               \
  X(std::string, InvestorID)
// One query covers opening, closing and closing today: the answer brings all three pairs of
// ratios, so no offset flag is asked for.
VELMORA_CTP_RECORD(CThostFtdcQryInstrumentCommissionRateField,
                   CThostFtdcQryInstrumentCommissionRateField_FIELDS);

// Commission rates of an instrument for the account.
#define CThostFtdcInstrumentCommissionRateField_FIELDS(X) \
  X(char, BizType)                                        \
  X(std::string, BrokerID)                                \
  X(double, CloseRatioByMoney)                            \
  X(double, CloseRatioByVolume)                           \
  X(double, CloseTodayRatioByMoney)                       \
  X(double, CloseTodayRatioByVolume)                      \
  X(std::string, ExchangeID)                              \
  X(std::string, InstrumentID)                            \
  X(std::string, InvestUnitID)                            \
  X(std::string, InvestorID)                              \
  X(char, InvestorRange)                                  \
  X(double, OpenRatioByMoney)                             \
  X(double, OpenRatioByVolume)
// Each pair adds up as turnover * ByMoney + volume * ByVolume. Closing 3 lots opened today with
// CloseTodayRatioByMoney 0 and CloseTodayRatioByVolume 2.5 costs 7.5; the plain Close pair would
// give the wrong fee wherever the two differ.
VELMORA_CTP_RECORD(CThostFtdcInstrumentCommissionRateField,
                   CThostFtdcInstrumentCommissionRateField_FIELDS);

// Query of the broker's trading parameters.
#define CThostFtdcQryBrokerTradingParamsField_FIELDS(X) \
  X(std::string, AccountID)                             \
  X(std::string, BrokerID)                              \
  X(std::string, CurrencyID)                            \
  X(std::string, InvestorID)
// There is no instrument or exchange to select by: the parameters belong to an account and
// currency, and the answer repeats these four keys.
VELMORA_CTP_RECORD(CThostFtdcQryBrokerTradingParamsField,
                   CThostFtdcQryBrokerTradingParamsField_FIELDS);

// How the broker prices margins and available funds.
#define CThostFtdcBrokerTradingParamsField_FIELDS(X) \
  X(std::string, AccountID)                          \
  X(char, Algorithm)                                 \
  X(char, AvailIncludeCloseProfit)                   \
  X(std::string, BrokerID)                           \
  X(std::string, CurrencyID)                         \
  X(std::string, InvestorID)                         \
  X(char, MarginPriceType)                           \
  X(char, OptionRoyaltyPriceType)
// The four settings are character codes, not booleans. Even the code '0' is a nonzero char, so
// AvailIncludeCloseProfit has to be compared with its constant; a plain truth test would accept
// every code that is set.
VELMORA_CTP_RECORD(CThostFtdcBrokerTradingParamsField, CThostFtdcBrokerTradingParamsField_FIELDS);

// Query of an option's margin at a given price.
#define CThostFtdcQryOptionInstrTradeCostField_FIELDS(X) \
  X(std::string, BrokerID)                               \
  X(std::string, ExchangeID)                             \
  X(char, HedgeFlag)                                     \
  X(double, InputPrice)                                  \
  X(std::string, InstrumentID)                           \
  X(std::string, InvestUnitID)                           \
  X(std::string, InvestorID)                             \
  X(double, UnderlyingPrice)
// InputPrice and UnderlyingPrice are inputs that the answer record does not repeat. A caller
// asking at several prices has to remember which nRequestID went with which price.
VELMORA_CTP_RECORD(CThostFtdcQryOptionInstrTradeCostField,
                   CThostFtdcQryOptionInstrTradeCostField_FIELDS);

// Margin and premium of a short option.
#define CThostFtdcOptionInstrTradeCostField_FIELDS(X) \
  X(std::string, BrokerID)                            \
  X(double, ExchFixedMargin)                          \
  X(double, ExchMiniMargin)                           \
  X(std::string, ExchangeID)                          \
  X(double, FixedMargin)                              \
  X(char, HedgeFlag)                                  \
  X(std::string, InstrumentID)                        \
  X(std::string, InvestUnitID)                        \
  X(std::string, InvestorID)                          \
  X(double, MiniMargin)                               \
  X(double, Royalty)
// In CTP the margin of a short option is the premium plus the larger of the fixed and the minimum
// part: Royalty 500, FixedMargin 1200 and MiniMargin 800 give 1700. The Exch pair holds the
// exchange's own figures for the same two parts.
VELMORA_CTP_RECORD(CThostFtdcOptionInstrTradeCostField, CThostFtdcOptionInstrTradeCostField_FIELDS);

// Query of option commission rates.
#define CThostFtdcQryOptionInstrCommRateField_FIELDS(X) \
  X(std::string, BrokerID)                              \
  X(std::string, ExchangeID)                            \
  X(std::string, InstrumentID)                          \
  X(std::string, InvestUnitID)                          \
  X(std::string, InvestorID)
// Field for field the same as the futures commission query, but a type of its own, which
// ReqQryOptionInstrCommRate requires.
VELMORA_CTP_RECORD(CThostFtdcQryOptionInstrCommRateField,
                   CThostFtdcQryOptionInstrCommRateField_FIELDS);

// Commission rates of an option, exercise included.
#define CThostFtdcOptionInstrCommRateField_FIELDS(X) \
  X(std::string, BrokerID)                           \
  X(double, CloseRatioByMoney)                       \
  X(double, CloseRatioByVolume)                      \
  X(double, CloseTodayRatioByMoney)                  \
  X(double, CloseTodayRatioByVolume)                 \
  X(std::string, ExchangeID)                         \
  X(std::string, InstrumentID)                       \
  X(std::string, InvestUnitID)                       \
  X(std::string, InvestorID)                         \
  X(char, InvestorRange)                             \
  X(double, OpenRatioByMoney)                        \
  X(double, OpenRatioByVolume)                       \
  X(double, StrikeRatioByMoney)                      \
  X(double, StrikeRatioByVolume)
// The Strike pair is charged on exercise and follows the same sum as the others: 4 lots at
// StrikeRatioByVolume 2 and StrikeRatioByMoney 0 cost 8. Unlike the futures record, this one has
// no BizType.
VELMORA_CTP_RECORD(CThostFtdcOptionInstrCommRateField, CThostFtdcOptionInstrCommRateField_FIELDS);

}  // namespace velmora::ctp
