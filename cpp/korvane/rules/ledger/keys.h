// The keys of the books, and the numbers hidden in CTP's blank-padded ids.
#pragma once

#include <optional>
#include <string>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

// The one key of a position detail: InstrumentID, OpenDate, Direction, TradeID
// and the trade type ("#" and "" count as "0", the ordinary trade).
std::string detail_key(const std::string& InstrumentID, const std::string& OpenDate, char Direction,
                       const std::string& TradeID, char TradeType);
std::string mk_detail(const PositionDetailRecord& r);
// The key of the position detail behind combination detail c with trade type
// TradeType: its leg detail ("4"), or the plain detail its released lots move
// to ("0").
std::string leg_detail_key(const CombineDetailRecord& c, char TradeType);
// ComTradeID, OpenDate, LegID and TradeID.
std::string mk_combin(const CombineDetailRecord& r);
// InstrumentID, PosiDirection and PositionDate.
std::string position_key(const BrokerPositionRecord& r);
// FrontID_SessionID_OrderRef, the reference as received: the one form of an
// order's key, for returned orders and for the ones the session sends.
std::string order_key(const std::string& FrontID, const std::string& SessionID,
                      const std::string& OrderRef);
std::string order_key(const ctp::CThostFtdcOrderField& r);
// ExchangeID_OrderSysID_TradeID, the ids as received.
std::string trade_key(const ctp::CThostFtdcTradeField& r);

// The whole number in text once its blanks are removed; none when the rest
// is not a decimal whole number.
std::optional<long long> blank_free_number(const std::string& text);

// A sort value of such an id; one that does not read as a number goes after
// all numbers.
long long sort_number(const std::string& text);

// The two legs of a spread id: the text after its last blank, split at "&".
// Throws when it does not split into exactly two ids.
std::pair<std::string, std::string> spread_legs(const std::string& id);

}  // namespace velmora::korvane::trader::ledger
