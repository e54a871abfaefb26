// A user's request channel for a while after the session that served it was ended. A strategy
// still handling its quote while another thread ends its backtest puts its order and waits for
// the answer: for settings().requests_after_end seconds the channel is still read, without
// blocking, and each item served as the ended session's dispatcher serves it (its ChannelHost),
// the session kept alive meanwhile. One thread of the process reads every such channel and ends
// once none is left. A session that starts reading the channel takes it back at once: each take
// happens under the lock its start takes, so nothing put after that is taken here. The stop item,
// a get() that raises and the interpreter's exit end the answering too; what is put on the
// channel afterwards stays there.
#pragma once

#include <Python.h>
#include <nanobind/nanobind.h>

#include <atomic>
#include <memory>

#include "core/export.h"
#include "korvane/kernel/serve_channel.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

// A worker's reading of a user's channel, from the start of its session to the worker's return:
// the channel is not answered for an ended session meanwhile.
class VELMORA_API ChannelReading {
 public:
  // Takes chan (not None) back from any answering after an end. With or without the GIL.
  explicit ChannelReading(PyObject* chan);
  ~ChannelReading() { end(); }
  ChannelReading(const ChannelReading&) = delete;
  ChannelReading& operator=(const ChannelReading&) = delete;
  // The worker has returned; once. Never waits for the GIL or for a take.
  void end();

 private:
  PyObject* chan_;
  std::atomic<bool> ended_{false};
};

// Hands chan over, as its dispatcher returns, to be served by host for settings().
// requests_after_end seconds, with session (the Python object host serves) kept alive until then;
// unless another session reads chan by now, or the interpreter is ending. GIL held.
VELMORA_API void answer_after_end(std::shared_ptr<ChannelHost> host, const linkwell::PyRef& chan,
                                  nanobind::object session);

// Ends every answering after an end and lets go of the sessions it kept: the interpreter's exit,
// before its sessions are closed. GIL held.
VELMORA_API void end_answering_after_end();

}  // namespace velmora::korvane::kernel
