// CTP constants used by the system: flow resume modes and the one-character
// codes of orders, trades, positions and instruments.
#pragma once

#include <cstddef>

namespace velmora::ctp {

// Private/public flow resume modes.
enum THOST_TE_RESUME_TYPE {
  // The flow is sent again from the start of the trading day, so a client that reconnects sees
  // orders and trades it has already handled and must recognise the repeats. The enum is unscoped:
  // its names sit directly in velmora::ctp and convert to int without a cast.
  THOST_TERT_RESTART = 0,
  // The flow goes on after the last message this client received, which the CTP client library
  // remembers in its flow files; what came in between is delivered.
  THOST_TERT_RESUME = 1,
  // Only what happens after the login is delivered, so earlier orders and trades of the day have
  // to be learned by query.
  THOST_TERT_QUICK = 2,
  // The flow is not subscribed at all.
  THOST_TERT_NONE = 3
};

// The single list of codes, as name and value pairs handed to whatever macro is passed as X. A
// value is unique only within its group: '1' is Sell as a direction, Close as an offset and Net as
// a position direction, so a character means nothing without its field. Values are characters, so
// '0' is 48 and differs from the '\0' of an unset field. They also have gaps (submit status goes
// from '1' to '3') and must not be counted up. Notes inside need the block form, because a //
// comment would swallow all the joined lines after it.
#define VELMORA_CTP_CHAR_CODES(X)                                                    \
  /* direction */                                                                    \
  X(THOST_FTDC_D_Buy, '0')                                                           \
  X(THOST_FTDC_D_Sell, '1')                                                          \
  /* offset */                                                                       \
  X(THOST_FTDC_OF_Open, '0')                                                         \
  X(THOST_FTDC_OF_Close, '1')                                                        \
  X(THOST_FTDC_OF_ForceClose, '2')                                                   \
  X(THOST_FTDC_OF_CloseToday, '3')                                                   \
  X(THOST_FTDC_OF_CloseYesterday, '4')                                               \
  X(THOST_FTDC_OF_ForceOff, '5')                                                     \
  X(THOST_FTDC_OF_LocalForceClose, '6')                                              \
  /* hedge */                                                                        \
  X(THOST_FTDC_HF_Speculation, '1')                                                  \
  X(THOST_FTDC_HF_Arbitrage, '2')                                                    \
  X(THOST_FTDC_HF_Hedge, '3')                                                        \
  /* price type, time and volume conditions */                                       \
  X(THOST_FTDC_OPT_AnyPrice, '1')                                                    \
  X(THOST_FTDC_OPT_LimitPrice, '2')                                                  \
  X(THOST_FTDC_TC_IOC, '1')                                                          \
  X(THOST_FTDC_TC_GFS, '2')                                                          \
  X(THOST_FTDC_TC_GFD, '3')                                                          \
  X(THOST_FTDC_VC_AV, '1')                                                           \
  X(THOST_FTDC_VC_MV, '2')                                                           \
  X(THOST_FTDC_VC_CV, '3')                                                           \
  X(THOST_FTDC_CC_Immediately, '1')                                                  \
  X(THOST_FTDC_FCC_NotForceClose, '0')                                               \
  X(THOST_FTDC_AF_Delete, '0')                                                       \
  /* order status and submit status */                                               \
  X(THOST_FTDC_OST_AllTraded, '0')                                                   \
  X(THOST_FTDC_OST_PartTradedQueueing, '1')                                          \
  X(THOST_FTDC_OST_PartTradedNotQueueing, '2')                                       \
  X(THOST_FTDC_OST_NoTradeQueueing, '3')                                             \
  X(THOST_FTDC_OST_NoTradeNotQueueing, '4')                                          \
  X(THOST_FTDC_OST_Canceled, '5')                                                    \
  X(THOST_FTDC_OST_Unknown, 'a')                                                     \
  X(THOST_FTDC_OSS_InsertSubmitted, '0')                                             \
  X(THOST_FTDC_OSS_CancelSubmitted, '1')                                             \
  X(THOST_FTDC_OSS_Accepted, '3')                                                    \
  X(THOST_FTDC_OSS_InsertRejected, '4')                                              \
  X(THOST_FTDC_OSS_CancelRejected, '5')                                              \
  /* position direction and date */                                                  \
  X(THOST_FTDC_PD_Net, '1')                                                          \
  X(THOST_FTDC_PD_Long, '2')                                                         \
  X(THOST_FTDC_PD_Short, '3')                                                        \
  X(THOST_FTDC_PSD_Today, '1')                                                       \
  X(THOST_FTDC_PSD_History, '2')                                                     \
  /* trade type */                                                                   \
  X(THOST_FTDC_TRDT_Common, '0')                                                     \
  X(THOST_FTDC_TRDT_CombinationDerived, '4')                                         \
  /* product class and option type */                                               \
  X(THOST_FTDC_PC_Futures, '1')                                                      \
  X(THOST_FTDC_PC_Options, '2')                                                      \
  X(THOST_FTDC_PC_Combination, '3')                                                  \
  X(THOST_FTDC_CP_CallOptions, '1')                                                  \
  X(THOST_FTDC_CP_PutOptions, '2')                                                   \
  /* instrument life phase */                                                        \
  X(THOST_FTDC_IP_Started, '1')                                                      \
  /* combinations */                                                                 \
  X(THOST_FTDC_CMDR_Comb, '0')                                                       \
  X(THOST_FTDC_CMDR_UnComb, '1')                                                     \
  X(THOST_FTDC_OAS_Submitted, 'a')                                                   \
  X(THOST_FTDC_OAS_Accepted, 'b')                                                    \
  X(THOST_FTDC_OAS_Rejected, 'c')                                                    \
  /* exercise */                                                                     \
  X(THOST_FTDC_ACTP_Exec, '1')                                                       \
  X(THOST_FTDC_EOCF_AutoClose, '0')

// Turns X(THOST_FTDC_D_Buy, '0') into inline constexpr char THOST_FTDC_D_Buy = '0'; with the
// semicolon supplied here, since the list has none between its entries. A name listed twice fails
// to compile, while a repeated value is accepted.
#define VELMORA_CTP_DEFINE_CODE(name, value) inline constexpr char name = value;
// Defines the constants inside velmora::ctp. Only the helper macro is undefined afterwards; the
// list itself stays defined, so an including file can apply its own X to the same pairs. Being a
// macro, it ignores the namespace.
VELMORA_CTP_CHAR_CODES(VELMORA_CTP_DEFINE_CODE)
#undef VELMORA_CTP_DEFINE_CODE

// Reasons of a lost connection (OnFrontDisconnected).
inline constexpr int kReasonNetworkReadFailed = 0x1001;
// A log that prints the reason in decimal shows 4098 for this one and 4097 for the one before.
inline constexpr int kReasonNetworkWriteFailed = 0x1002;
// The numbers jump here from 0x1002 to 0x2001, so a reason cannot serve as an index into a table.
// In decimal this is 8193.
inline constexpr int kReasonHeartbeatTimeout = 0x2001;
// 8194 in decimal.
inline constexpr int kReasonHeartbeatSendFailed = 0x2002;
// 8195 in decimal.
inline constexpr int kReasonBadMessage = 0x2003;

// The order memo field of an order, a cancel and their returns holds this many bytes of text
// (and its closing zero).
inline constexpr std::size_t kOrderMemoWidth = 12;

}  // namespace velmora::ctp
