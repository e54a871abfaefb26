// The channel Python sees as `ThreadChan`: a Chan of Python objects and native messages, with the
// request-rate controller of the limits it was given as `maxlen`.
//
// `maxlen` carries the request limits only; it never bounds the number of items, so a put on a
// channel created with it alone (an answer channel nobody reads yet) never waits. clear() empties
// the items and keeps the recorded sends: a front that connects again still counts what the
// session sent within the last second.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <optional>

#include "core/export.h"
#include "linkwell/chan.h"
#include "linkwell/chan_item.h"
#include "linkwell/flow_control.h"
#include "linkwell/py_ref.h"

namespace velmora::linkwell {

class VELMORA_API ThreadChan {
 public:
  // maxsize 0: unbounded. maxlen: a mapping of request class to limit, kept by reference, or
  // None. GIL held.
  VELMORA_API explicit ThreadChan(std::size_t maxsize = 0,
                                  nanobind::object maxlen = nanobind::none());
  virtual ~ThreadChan() = default;

  Chan<ChanItem>& chan() { return chan_; }
  FlowControl& flow() { return flow_; }
  std::size_t maxsize() const { return chan_.maxsize(); }
  // The limits mapping given at creation, or None; GIL held.
  nanobind::object maxlen() const { return maxlen_.get(); }

  // C++ producers, without the GIL: waits for room (none: as long as it takes); false on time-out.
  bool put_native(NativePtr msg, std::optional<TimePoint> deadline = std::nullopt);
  // The same, ahead of every item put the plain way (chan.h).
  bool put_native_ahead(NativePtr msg, std::optional<TimePoint> deadline = std::nullopt);

  // The Python face; GIL held. Waiting releases the GIL and wakes every
  // settings().chan_signal_poll to let Ctrl-C through. Full and Empty report a time-out.
  VELMORA_API void py_put(nanobind::object item, bool block = true,
                          std::optional<double> timeout = {});
  VELMORA_API nanobind::object py_get(bool block = true, std::optional<double> timeout = {});
  // The reader's poll: finding it empty counts as the reader coming back (settling.h).
  bool py_empty();
  bool py_settled();
  // The same look as py_empty when it finds nothing.
  std::size_t py_qsize();
  void py_clear();
  VELMORA_API bool py_enable_reqtime(nanobind::handle req);
  VELMORA_API void py_add_reqtime(nanobind::handle req);

 private:
  Chan<ChanItem> chan_;
  PyRef maxlen_;
  FlowControl flow_;
};

// The Python face names the cross-process channel too; ours stays inside the process, which is
// all its users need (put and blocking iteration between threads).
class VELMORA_API ProcessChan : public ThreadChan {
 public:
  using ThreadChan::ThreadChan;
};

}  // namespace velmora::linkwell
