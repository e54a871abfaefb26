// A call made as a scope ends, however it ends (a worker's body that throws included).
#pragma once

#include <utility>

namespace velmora::core {

template <class F>
class OnExit {
 public:
  explicit OnExit(F f) : f_(std::move(f)) {}
  ~OnExit() { f_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  F f_;
};

}  // namespace velmora::core
