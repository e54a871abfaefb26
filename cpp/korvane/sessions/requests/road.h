// The road of the session's queries: one query on it at a time, sent by whoever holds it.
//
// The query sender holds it for each request it takes off its channel. A caller that waits for
// its own query may take it instead when no query is queued or on the road, and then sends the
// query and waits for its answers on its own thread: the answer wakes the caller directly rather
// than the sender first, two thread hand-offs fewer on the round trip. Queued requests keep their
// order: a caller never goes ahead of a request queued before it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "linkwell/chan_item.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::trader::requests {

class Road {
 public:
  // Queues a query item for the sender; counted until the sender takes the road for it.
  void put(linkwell::ThreadChan& chan, linkwell::NativePtr item, bool ahead);
  // The sender, holding an item it took off chan: waits until the road is free and takes it.
  void take_for_queued();
  // A caller: takes the road when it is free and nothing is queued on chan; false otherwise.
  bool try_take(linkwell::ThreadChan& chan);
  void release();
  // The sender, having taken the road for an item it holds back after all: the road is free
  // again and the item counts as queued, so no caller goes ahead of it.
  void put_back_taken();
  // The sender, for a queued item it drops unsent: it no longer counts as queued.
  void drop_queued();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int queued_ = 0;
  bool taken_ = false;
};

// Holds the road from taking it until the end of the scope.
class RoadHeld {
 public:
  explicit RoadHeld(Road& r) : r_(r) {}
  ~RoadHeld() {
    if (!put_back_) r_.release();
  }
  RoadHeld(const RoadHeld&) = delete;
  RoadHeld& operator=(const RoadHeld&) = delete;

  // The sender holds its item back after all: the road is free again and the item counts as
  // queued (Road::put_back_taken).
  void put_back() {
    put_back_ = true;
    r_.put_back_taken();
  }

 private:
  Road& r_;
  bool put_back_ = false;
};

}  // namespace velmora::korvane::trader::requests
