/*
 * Builds the keys that put trades, position details and combination details in order for closing,
 * and sorts lists of pointers to them by those keys. A combination's name is split into strategy
 * and legs, and the strategy with the exchange of leg two gives a priority that goes into its key
 * ahead of day and trade numbers. Two paths treat bad combinations differently: in_close_order
 * throws on a name it cannot split or a second leg without an instrument, while in_pass_order
 * gives such a record the default priority and goes on.
 */
#include "korvane/rules/ledger/close_order.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace velmora::korvane::trader::ledger {

namespace {

// text split at sep into exactly two parts, as a two-name unpacking of str.split(sep) demands.
std::pair<std::string, std::string> two_parts(const std::string& text, char sep) {
  // An empty part is accepted: "a&" gives "a" and "", and only a missing or a second separator
  // throws.
  std::size_t at = text.find(sep);
  if (at == std::string::npos)
    throw std::invalid_argument("not enough values to unpack (expected 2, got 1)");
  if (text.find(sep, at + 1) != std::string::npos)
    throw std::invalid_argument("too many values to unpack (expected 2)");
  return {text.substr(0, at), text.substr(at + 1)};
}

// OpenDate as the whole number it reads as.
TradeNumber open_day(const std::string& OpenDate) {
  std::optional<TradeNumber> n = TradeNumber::parse(OpenDate);
  if (!n) throw std::invalid_argument("invalid literal for int() with base 10: '" + OpenDate + "'");
  return std::move(*n);
}

}  // namespace

// The name must hold one space and, after it, one '&': "SP a&b" gives SP, a and b. Anything else
// throws std::invalid_argument.
CombParts comb_parts(const std::string& CombInstrumentID) {
  auto [strategy, legs] = two_parts(CombInstrumentID, ' ');
  auto [one, two] = two_parts(legs, '&');
  return {std::move(strategy), std::move(one), std::move(two)};
}

std::optional<CombParts> close_parts(const std::string& CombInstrumentID) {
  try {
    // Without a space there is no strategy, so "a&b" gives an empty one, where comb_parts would
    // throw.
    if (CombInstrumentID.find(' ') == std::string::npos) {
      auto [one, two] = two_parts(CombInstrumentID, '&');
      return CombParts{"", std::move(one), std::move(two)};
    }
    return comb_parts(CombInstrumentID);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Only DCE and GFEX tell strategies apart: "SPC a&b" gives -3 there and 100 on another exchange.
int strategy_priority(const CombParts& parts, const std::string& leg_two_exchange) {
  if (leg_two_exchange != "DCE" && leg_two_exchange != "GFEX") return 100;
  // The legs are compared as whole text: "SP a&a" gives -1, "SP a&b" gives -2.
  if (parts.strategy == "SP") return parts.leg_one == parts.leg_two ? -1 : -2;
  static constexpr std::array<std::pair<std::string_view, int>, 8> table{{{"SPC", -3},
                                                                          {"OPL", -4},
                                                                          {"BLS", -5},
                                                                          {"PRT", -6},
                                                                          {"STD", -7},
                                                                          {"STG", -8},
                                                                          {"BES", -9},
                                                                          {"BFO", -10}}};
  for (const auto& [code, priority] : table)
    if (parts.strategy == code) return priority;
  // A strategy outside the table, the empty one included, ranks as on the other exchanges.
  return 100;
}

// Priority and day keep their defaults, equal for all trades, so the stamp and the trade number
// alone decide.
CloseKey close_key(const TradeRecord& t) {
  CloseKey k;
  k.stamp = ledger::trade_stamp(t);
  k.trade = TradeNumber::of_id(t.TradeID);
  return k;
}

CloseKey close_key(const PositionDetailRecord& d) {
  CloseKey k;
  // An OpenDate that does not read as a number throws here, and so out of the sort.
  k.day = open_day(d.OpenDate);
  k.trade = TradeNumber::of_id(d.TradeID);
  return k;
}

namespace {

CloseKey combine_key(const CombineDetailRecord& c, int priority) {
  CloseKey k;
  k.priority = priority;
  k.day = open_day(c.OpenDate);
  k.com_trade = TradeNumber::of_id(c.ComTradeID);
  k.trade = TradeNumber::of_id(c.TradeID);
  return k;
}

}  // namespace

CloseKey close_key(const CombineDetailRecord& c, const std::string& leg_two_exchange) {
  return combine_key(c, strategy_priority(comb_parts(c.CombInstrumentID), leg_two_exchange));
}

// Does not throw for a name that cannot be split or an unknown second leg: both get the priority
// of a fresh CloseKey.
int close_priority(const CombineDetailRecord& c, const ledger::InstrumentBook& instruments) {
  const std::optional<CombParts> parts = close_parts(c.CombInstrumentID);
  if (!parts) return CloseKey{}.priority;
  const ledger::InstrumentRecord* ins = instruments.find(parts->leg_two);
  if (!ins) return CloseKey{}.priority;
  return strategy_priority(*parts, ins->ExchangeID);
}

std::vector<const TradeRecord*> in_close_order(std::vector<const TradeRecord*> trades) {
  return sorted_by(std::move(trades), [](const TradeRecord& t) { return close_key(t); });
}

std::vector<const PositionDetailRecord*> in_close_order(
    std::vector<const PositionDetailRecord*> details) {
  return sorted_by(std::move(details), [](const PositionDetailRecord& d) { return close_key(d); });
}

std::vector<const CombineDetailRecord*> in_close_order(
    std::vector<const CombineDetailRecord*> details, const ledger::InstrumentBook& instruments) {
  return sorted_by(std::move(details), [&](const CombineDetailRecord& c) {
    const std::string leg_two = comb_parts(c.CombInstrumentID).leg_two;
    const ledger::InstrumentRecord* ins = instruments.find(leg_two);
    // Without the instrument the exchange is unknown, and so is the priority; the exception
    // carries the leg's name.
    if (!ins) throw std::out_of_range(leg_two);
    return close_key(c, ins->ExchangeID);
  });
}

// The fallback covers the priority only: an unreadable OpenDate still throws from combine_key.
std::vector<const CombineDetailRecord*> in_pass_order(
    std::vector<const CombineDetailRecord*> details, const ledger::InstrumentBook& instruments) {
  return sorted_by(std::move(details), [&](const CombineDetailRecord& c) {
    return combine_key(c, close_priority(c, instruments));
  });
}

}  // namespace velmora::korvane::trader::ledger
