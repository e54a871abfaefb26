// Inserts that went out and are not yet in the order book. Booking one needs data_lock, which a
// user may hold as long as they like; the order sender does not wait for it with the orders
// behind the insert still to send (order_sender.h says who books them, and when).
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader {

struct SentInsert {
  std::string order_id;
  ledger::OrderRecord order;  // the local record it is booked as, unless a return came first
  std::string line;           // its send line, written as it is booked; empty: none
  int nRequestID = 0;
  bool answer = false;  // its caller waits for the booked record
  int sent_on = 0;      // the front's connection count as it went out
};

class SentInserts {
 public:
  void add(SentInsert i) {
    std::lock_guard lk(m_);
    sent_.push_back(std::move(i));
    any_ = true;
  }
  bool any() const { return any_; }
  // Every one not yet booked, in the order they went out.
  std::deque<SentInsert> take() {
    std::lock_guard lk(m_);
    any_ = false;
    return std::exchange(sent_, {});
  }

 private:
  std::mutex m_;
  std::deque<SentInsert> sent_;
  std::atomic<bool> any_{false};
};

}  // namespace velmora::korvane::trader
