// The day's orders and trades of each instrument counted, kept by the order and trade books as
// they change (indexed_book.h), so that the order-behaviour counters of an instrument take no
// walk over its orders: each order counted by its status, its offset flag and whether any lot of
// it traded, and by the terms it would repeat an earlier order with; each trade by the exchange's
// trade number, which both sides of a trade of the account with itself carry.
#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "korvane/rules/ledger/records.h"
#include "korvane/rules/ledger/trade_keys.h"

namespace velmora::korvane::trader::ledger {

// The terms two orders of one kind share when the later repeats the earlier: direction, offset
// flag, volume and price. A missing price (a market order not yet acknowledged) equals another
// missing price.
struct OrderTerms {
  char Direction = '\0';
  std::string CombOffsetFlag;
  int VolumeTotalOriginal = 0;
  bool no_price = false;
  double price = 0.0;  // 0.0 when missing; -0.0 counts as 0.0

  static OrderTerms of(const OrderRecord& o);
  auto operator<=>(const OrderTerms&) const = default;
};

class OrderTally {
 public:
  using is_tally = void;

  // The orders of one status, flag and fill.
  struct Class {
    char OrderStatus = '\0';
    std::string CombOffsetFlag;
    bool traded = false;  // VolumeTraded != 0
    auto operator<=>(const Class&) const = default;
  };
  struct Count {
    int orders = 0;
    long long VolumeTraded = 0;
  };
  struct Instrument {
    std::map<Class, Count> classes;
    std::map<OrderTerms, int> terms;
    // By offset flag: the orders whose terms an earlier order of the instrument had.
    std::map<std::string, int> repeats;
  };

  // The instrument's counts; null when the book holds no order of it.
  const Instrument* of(const std::string& InstrumentID) const;

  void link(std::size_t place, const OrderRecord& o);
  void unlink(std::size_t place, const OrderRecord& o);
  void clear() { by_instrument_.clear(); }

 private:
  std::unordered_map<std::string, Instrument> by_instrument_;
};

class TradeTally {
 public:
  using is_tally = void;

  // A trade of an exchange that numbers both sides of a trade with oneself consecutively: its
  // number (none when it does not read) and direction.
  struct Numbered {
    std::optional<TradeNumber> number;
    char Direction = '\0';
  };
  struct Instrument {
    // Off CZCE: the trades by (TradeID, ExchangeID), and how many repeat a number.
    std::map<std::pair<std::string, std::string>, int> ids;
    int repeated = 0;
    // On CZCE: the trades by their place in the book, and how many neighbours pair up.
    std::map<std::size_t, Numbered> numbered;
    int paired = 0;
  };

  const Instrument* of(const std::string& InstrumentID) const;

  void link(std::size_t place, const TradeRecord& t);
  void unlink(std::size_t place, const TradeRecord& t);
  void clear() { by_instrument_.clear(); }

  // Whether a trade pairs with the one before it among the numbered ones.
  static bool pairs(const Numbered& before, const Numbered& t);

 private:
  std::unordered_map<std::string, Instrument> by_instrument_;
};

}  // namespace velmora::korvane::trader::ledger
