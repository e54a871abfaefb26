#include "korvane/sessions/requests/road.h"

#include <utility>

namespace velmora::korvane::trader::requests {

void Road::put(linkwell::ThreadChan& chan, linkwell::NativePtr item, bool ahead) {
  // Counted and put under one lock: a caller never sees the channel empty with the item on its
  // way into it.
  std::lock_guard lk(m_);
  ++queued_;
  if (ahead) {
    chan.put_native_ahead(std::move(item));
  } else {
    chan.put_native(std::move(item));
  }
}

void Road::take_for_queued() {
  std::unique_lock lk(m_);
  cv_.wait(lk, [&] { return !taken_; });
  taken_ = true;
  // A channel cleared at the session's end leaves its count behind; it only ever errs towards
  // queueing.
  if (queued_ > 0) --queued_;
}

bool Road::try_take(linkwell::ThreadChan& chan) {
  std::lock_guard lk(m_);
  if (taken_ || queued_ != 0 || !chan.chan().empty()) return false;
  taken_ = true;
  return true;
}

void Road::put_back_taken() {
  {
    std::lock_guard lk(m_);
    ++queued_;
    taken_ = false;
  }
  cv_.notify_all();
}

void Road::drop_queued() {
  std::lock_guard lk(m_);
  if (queued_ > 0) --queued_;
}

void Road::release() {
  {
    std::lock_guard lk(m_);
    taken_ = false;
  }
  cv_.notify_all();
}

}  // namespace velmora::korvane::trader::requests
