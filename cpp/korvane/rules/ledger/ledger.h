// The ledger: the books of one trading account, apart from any session. The
// live session feeds it from the broker's answers and returns, a backtest from
// replayed quotes and its own fills; the rules compute over it. Every read and
// change is made under data_lock, and Python only ever sees copies.
//
// Each book keeps its entries in the order their keys were first stored; the
// books that later lookups search by something other than their key keep a
// second index, maintained by their own mutators (indexed_book.h). Each table
// mirror (`...Data`) holds the rows of its last rebuild, from which the table
// and the CSV file are made.
#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/book_files.h"
#include "korvane/rules/ledger/changed_places.h"
#include "korvane/rules/ledger/close_profit_fold.h"
#include "korvane/rules/ledger/close_split_tally.h"
#include "korvane/rules/ledger/comb_legs.h"
#include "korvane/rules/ledger/funds_order.h"
#include "korvane/rules/ledger/group_tally.h"
#include "korvane/rules/ledger/indexed_book.h"
#include "korvane/rules/ledger/order_tally.h"
#include "korvane/rules/ledger/ordered_map.h"
#include "korvane/rules/ledger/position_record.h"
#include "korvane/rules/ledger/records.h"
#include "korvane/rules/ledger/sent_orders.h"
#include "korvane/rules/ledger/table_mirror.h"
#include "korvane/rules/ledger/trade_file_tally.h"
#include "korvane/rules/ledger/trade_reach.h"

namespace velmora::korvane::trader::ledger {

// The second keys of the indexed books.
struct ByInstrument {
  using key_type = std::string;
  template <class R>
  static std::optional<key_type> of(const R& r) {
    return r.InstrumentID;
  }
};

// (ExchangeID, OrderSysID): the exchange's id of an order, which its trades
// carry too. An order the exchange has not numbered yet is not indexed.
struct ByExchangeOrder {
  using key_type = std::pair<std::string, std::string>;
  static std::optional<key_type> of(const OrderRecord& r) {
    if (r.OrderSysID.empty()) return std::nullopt;
    return key_type{r.ExchangeID, r.OrderSysID};
  }
  static std::optional<key_type> of(const TradeRecord& r) {
    return key_type{r.ExchangeID, r.OrderSysID};
  }
};

// A position detail that still counts towards its instrument's position and the open profits,
// by instrument: one that holds lots (Volume, or on DCE and GFEX TimeFirstVolume) or an open
// profit other than a plain 0.0. A detail closed (and marked) leaves it, so that a close, a
// position or the funds read the few details still open rather than every detail of the day; a
// detail outside it adds nothing to any of them.
struct HeldByInstrument {
  using key_type = std::string;
  static bool holds(const PositionDetailRecord& d) {
    const auto plain_zero = [](double x) { return x == 0.0 && !std::signbit(x); };
    return d.Volume != 0 || d.TimeFirstVolume != 0 || !plain_zero(d.PositionProfitByDate) ||
           !plain_zero(d.PositionProfitByTrade);
  }
  static std::optional<key_type> of(const PositionDetailRecord& d) {
    if (!holds(d)) return std::nullopt;
    return d.InstrumentID;
  }
};

// An order by its status: the working orders are found without a walk over the day's book.
struct ByStatus {
  using key_type = char;
  static std::optional<key_type> of(const OrderRecord& r) { return r.OrderStatus; }
};

using InstrumentBook = OrderedMap<InstrumentRecord>;
using BrokerPositionBook = IndexedBook<BrokerPositionRecord, ByInstrument>;
using DetailBook =
    IndexedBook<PositionDetailRecord, ByInstrument, HeldByInstrument, CloseProfitFold>;
using CombineDetailBook = OrderedMap<CombineDetailRecord>;
using OrderBook = IndexedBook<OrderRecord, ByExchangeOrder, ByInstrument, ByStatus, OrderTally,
                              ChangedPlaces, GroupTally<OrderRecord>>;
using TradeBook = IndexedBook<TradeRecord, ByExchangeOrder, ByInstrument, TradeTally,
                              TradeFileTally, CloseSplitTally, ChangedPlaces>;
using QuoteBook = OrderedMap<QuoteRecord>;
using PositionBook = OrderedMap<PositionRecord>;

struct Ledger {
  Ledger() = default;
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // Guards every book below; re-entrant, and taken before the GIL.
  mutable core::ReentrantMutex data_lock;
  // The order in which the book files' rows were taken (book_files.h): a writer that lets
  // data_lock go first still leaves each file with the latest rows taken.
  FileTickets files;

  InstrumentBook ProductPropertyDict;  // by InstrumentID, rates merged in
  TableMirror<InstrumentRecord> ProductPropertyData;

  AccountRecord AccountDict;
  TableMirror<AccountRecord> AccountData;
  FundsOrder funds_order;  // which fills AccountDict holds

  BrokerPositionBook PositionDict;  // the broker's positions
  TableMirror<BrokerPositionRecord> PositionData;

  DetailBook PositionDetailDict;
  TableMirror<PositionDetailRecord> PositionDetailData;

  CombineDetailBook PositionCombineDetailDict;
  TableMirror<CombineDetailRecord> PositionCombineDetailData;

  OrderBook OrderDict;  // by order_id
  TableMirror<OrderRecord> OrderData;

  TradeBook TradeDict;  // by trade_id
  TableMirror<TradeRecord> TradeData;
  // Of each trade of TradeDict, by trade_id: whether its lots and its event are still due.
  TradeReachBook trade_reach;

  QuoteBook DepthMarketData;  // the snapshots answered to the session's queries
  OrderedMap<CombLegRecord> CombInstrumentIDs;  // the first record of each combination
  CombLegBook comb_legs;                         // every leg of each, and the legs answered

  QuoteBook Quote;        // the latest completed tick of each instrument
  PositionBook Position;  // the position cache, by instrument or spread id

  OrderedMap<double> MiDdict;  // nothing fills it; the snapshot shows it empty
  std::vector<std::string> UnsubQuote;
  OrderedMap<std::vector<std::string>> order_trade;
  OrderedMap<std::string> order_ComTradeID;

  // Set by the login answer; absent before the first one.
  std::optional<std::string> TradingDay;

  // The order the exchange numbered OrderSysID on ExchangeID, or null.
  const OrderRecord* order_by_sys_id(const std::string& ExchangeID,
                                     const std::string& OrderSysID) const;
  // The orders and the trades of one instrument, in book order.
  std::vector<const OrderRecord*> orders_of(const std::string& InstrumentID) const {
    return OrderDict.find_by<ByInstrument>(InstrumentID);
  }
  std::vector<const TradeRecord*> trades_of(const std::string& InstrumentID) const {
    return TradeDict.find_by<ByInstrument>(InstrumentID);
  }
  // The position details of one instrument, in book order.
  std::vector<const PositionDetailRecord*> details_of(const std::string& InstrumentID) const {
    return PositionDetailDict.find_by(InstrumentID);
  }
  // Those of them that hold lots or an open profit (HeldByInstrument), in book order.
  std::vector<const PositionDetailRecord*> held_details_of(const std::string& InstrumentID) const {
    return PositionDetailDict.find_by<HeldByInstrument>(InstrumentID);
  }
  // The places of every such detail, of any instrument, in book order.
  std::vector<std::size_t> held_detail_places() const;
  // The books a new connection of the front reloads, emptied; the order book waits for its
  // reload from then on. connection and returns: the front's connection count and the count of the
  // order-side returns routed, both as the connection comes (SentOrders::keep).
  void clear_connection_books(int connection = 0, std::uint64_t returns = 0);

  // True from the moment a connection empties the order book until an order load has booked its
  // last answer: a cancel of an order the book lacks meanwhile waits for it. orders_reloaded rings
  // when it ends (both under data_lock; the flag may be read without it).
  std::atomic<bool> orders_reloading{false};
  std::condition_variable_any orders_reloaded;
  void orders_reload_done() {
    orders_reloading = false;
    orders_as_held.clear();
    orders_reloaded.notify_all();
  }
  // How far each order had gone as the books emptied since the last order load held it last (an
  // earlier emptied book's word stands for an order a later one lacked): a return of an order the
  // book lacks meanwhile that is older than that tells nothing new (orders::take_order_return).
  struct OrderProgress {
    char OrderStatus = 0;
    int VolumeTraded = 0;
  };
  std::unordered_map<std::string, OrderProgress> orders_as_held;

  // The orders the session sent, across reconnections (sent_orders.h).
  SentOrders sent;
  // Books an insert that went out on connection sent_on (the front's connection count), unless
  // the book holds it already; one that went out before the book was last emptied is its
  // reload's to judge, and the book does not take it. The record it stands as: the book's, or
  // local.
  const OrderRecord& book_sent(const std::string& order_id, const OrderRecord& local, int sent_on);
  // Every login's "FrontID_SessionID": an order keyed by any of them is the session's own.
  std::unordered_set<std::string> logins;
};

}  // namespace velmora::korvane::trader::ledger
