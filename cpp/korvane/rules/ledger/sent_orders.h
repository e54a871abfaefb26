// The orders the session sent, as a new connection empties the order book and its reload fills it
// again: those the reload must bring back, and those it did not. One the reload does not bring
// back is not at the exchange, and its holder must hear of it, once, and only when the session
// does not know what became of it. Every call is made under data_lock but any_set_aside.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane/rules/ledger/ordered_map.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

class SentOrders {
 public:
  // As a connection empties the order book: the last records of the orders in it that the session
  // sent are kept for the reload (a record still kept from a connection whose reload never came
  // gives way to the newer one). connection: the front's connection count then, so that an
  // insert sent on it or before went out before the book was emptied; returns: the count of the
  // order-side returns routed by then, those of the connection lost.
  template <class Book>
  void keep(const Book& book, int connection, std::uint64_t returns) {
    for (const auto& [id, order] : book)
      if (sent_.contains(id)) kept_.set(id, order);
    cleared_after_ = connection;
    cleared_returns_ = returns;
  }

  // An insert that went out on connection `sent_on`, the book lacking it. True when the order
  // book takes it; false when the reload judges it: it went out before the book was last
  // emptied, so it is kept while that reload is on its way (`reloading`) and, once the reload
  // is in without it, set aside as not brought back. Noted as sent either way.
  bool books_insert(const std::string& order_id, const OrderRecord& local, int sent_on,
                    bool reloading) {
    sent_.insert(order_id);
    if (sent_on > cleared_after_) return true;
    if (reloading) {
      kept_.set(order_id, local);
    } else {
      set_aside(local);
    }
    return false;
  }
  // An insert the book already holds: a return, or the reload, came before its booking.
  void note_sent(const std::string& order_id) { sent_.insert(order_id); }

  // As the reload is in: the kept orders the reloaded book lacks are set aside; nothing is kept.
  template <class Book>
  void reload_in(const Book& book) {
    for (const auto& [id, order] : kept_)
      if (!book.contains(id)) set_aside(order);
    kept_.clear();
  }

  // The orders set aside whose lost connection's order-side returns are all booked (booked: the
  // count up to which they are), taken: a refusal of one of them may have come before the drop
  // and waited for the next login, and what it says decides whether the order is named.
  std::vector<OrderRecord> take_settled(std::uint64_t booked) {
    std::vector<OrderRecord> settled;
    std::vector<std::pair<std::uint64_t, OrderRecord>> waiting;
    for (auto& [returns, order] : set_aside_) {
      if (returns <= booked) {
        settled.push_back(std::move(order));
      } else {
        waiting.emplace_back(returns, std::move(order));
      }
    }
    set_aside_ = std::move(waiting);
    any_set_aside_ = !set_aside_.empty();
    return settled;
  }
  // True while some order set aside waits; read without data_lock.
  bool any_set_aside() const { return any_set_aside_; }

 private:
  void set_aside(const OrderRecord& order) {
    set_aside_.emplace_back(cleared_returns_, order);
    any_set_aside_ = true;
  }

  std::unordered_set<std::string> sent_;  // by order_id
  OrderedMap<OrderRecord> kept_;
  int cleared_after_ = 0;
  std::uint64_t cleared_returns_ = 0;
  // Each with the count of the order-side returns of the connection whose loss emptied the book.
  std::vector<std::pair<std::uint64_t, OrderRecord>> set_aside_;
  std::atomic<bool> any_set_aside_{false};
};

}  // namespace velmora::korvane::trader::ledger
