// How a caller that may hold a scarce lock (the GIL) waits on a channel's own mutex.
//
// Every channel operation first tries its mutex without waiting; only when the mutex is taken, or
// when it has to wait for an item or for room, does it pass the whole operation through the
// caller's gate. C++ worker threads use `Direct`; Python-facing calls use a gate that releases the
// GIL (py_gate.h), so no thread ever waits on a channel while holding the GIL, and the GIL is never
// taken while a channel mutex is held.
#pragma once

#include <mutex>
#include <utility>

namespace velmora::linkwell {

// Runs the waiting part as it is: for threads that hold no other lock.
struct Direct {
  template <class F>
  decltype(auto) operator()(F&& f) const {
    return std::forward<F>(f)();
  }
};

// Runs op() with m held: at once when m is free, otherwise through the gate.
// op must not touch Python objects.
template <class Gate, class Op>
decltype(auto) with_lock(std::mutex& m, Gate& gate, Op&& op) {
  {
    std::unique_lock<std::mutex> lk(m, std::try_to_lock);
    if (lk.owns_lock()) return op();
  }
  return gate([&]() -> decltype(auto) {
    std::lock_guard<std::mutex> lk(m);
    return op();
  });
}

}  // namespace velmora::linkwell
