/*
 * Builds the string keys under which the books file their records, and reads numbers and leg ids
 * out of id strings. Details and the legs of combination details share one key function, so both
 * routes to a detail spell its key alike. The functions keep no state; an unreadable number yields
 * an empty result or a last-place sort value, while an undividable spread id throws.
 */
#include "korvane/rules/ledger/keys.h"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "core/text.h"

namespace velmora::korvane::trader::ledger {

std::string detail_key(const std::string& InstrumentID, const std::string& OpenDate, char Direction,
                       const std::string& TradeID, char TradeType) {
  const bool ordinary = TradeType == '#' || TradeType == '\0';
  std::string type = ordinary ? "0" : core::char_text(TradeType);
  return InstrumentID + OpenDate + core::char_text(Direction) + TradeID + type;
}

std::string mk_detail(const PositionDetailRecord& r) {
  return detail_key(r.InstrumentID, r.OpenDate, r.Direction, r.TradeID, r.TradeType);
}

std::string leg_detail_key(const CombineDetailRecord& c, char TradeType) {
  return detail_key(c.InstrumentID, c.OpenDate, c.Direction, c.TradeID, TradeType);
}

std::string mk_combin(const CombineDetailRecord& r) {
  return r.ComTradeID + r.OpenDate + std::to_string(r.LegID) + r.TradeID;
}

std::string position_key(const BrokerPositionRecord& r) {
  return r.InstrumentID + core::char_text(r.PosiDirection) + core::char_text(r.PositionDate);
}

std::string order_key(const std::string& FrontID, const std::string& SessionID,
                      const std::string& OrderRef) {
  return FrontID + "_" + SessionID + "_" + OrderRef;
}

std::string order_key(const ctp::CThostFtdcOrderField& r) {
  return order_key(std::to_string(r.FrontID), std::to_string(r.SessionID), r.OrderRef);
}

std::string trade_key(const ctp::CThostFtdcTradeField& r) {
  return r.ExchangeID + "_" + r.OrderSysID + "_" + r.TradeID;
}

std::optional<long long> blank_free_number(const std::string& text) {
  std::string digits;
  // Blanks go wherever they stand, so "  12" and "1 2" both read as 12; a tab stays and makes the
  // read fail.
  for (char c : text)
    if (c != ' ') digits += c;
  long long v = 0;
  const char* end = digits.data() + digits.size();
  auto [p, ec] = std::from_chars(digits.data(), end, v);
  // from_chars stops at the first character it cannot use, so "12a" leaves p short of end, and an
  // overflow sets ec. A leading minus is accepted, a plus is not.
  if (digits.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

long long sort_number(const std::string& text) {
  return blank_free_number(text).value_or(std::numeric_limits<long long>::max());
}

std::pair<std::string, std::string> spread_legs(const std::string& id) {
  // With "SP a1&b2" the last blank is at 2, legs becomes "a1&b2", and the "&" at 2 gives "a1" and
  // "b2".
  std::size_t blank = id.rfind(' ');
  std::string legs = blank == std::string::npos ? id : id.substr(blank + 1);
  std::size_t amp = legs.find('&');
  if (amp == std::string::npos || legs.find('&', amp + 1) != std::string::npos)
    throw std::runtime_error("组合合约代码无法拆分为两腿:" + id);
  return {legs.substr(0, amp), legs.substr(amp + 1)};
}

}  // namespace velmora::korvane::trader::ledger
