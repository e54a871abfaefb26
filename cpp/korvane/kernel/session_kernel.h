// What every live-thread session class is built on: its identity and folders, the user's channels
// all of them take, the delivery to the user's Notify channels, the internal channels every class
// has, the session log, the login flag and its bell, its own Python object while its threads use
// it, and the worker set with its closing flag. Each class adds what is its own and registers its
// workers in one place.
#pragma once

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>

#include "korvane/kernel/channels.h"
#include "korvane/kernel/delivery.h"
#include "korvane/kernel/live_sessions.h"
#include "korvane/kernel/login_wait.h"
#include "korvane/kernel/session_args.h"
#include "korvane/kernel/session_log.h"
#include "korvane/kernel/worker_set.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::kernel {

class SessionKernel : public LiveSession {
 public:
  SessionKernel(const SessionKernel&) = delete;
  SessionKernel& operator=(const SessionKernel&) = delete;

  // A line in the session's dated log, printed when print is true, written under the session's
  // log lock after the lines queued before it (session_log.h). GIL not held.
  void log(const std::string& text, bool print = true) const;
  // The same without waiting for the log lock: written now when it is free, else queued.
  void log_soon(const std::string& text, bool print = true) const;
  // Only queues the line: the next write or flush_log writes it, before any line after it.
  void log_later(const std::string& text, bool print = true) const;
  // Writes the queued lines, waiting for the log lock (at once when none is queued).
  void flush_log() const;
  // Writes the queued lines when the log lock is free; true when none is left.
  bool try_flush_log() const;
  // Writes the queued lines, waiting for the log lock at most seconds; true when none is left.
  bool flush_log_within(double seconds) const;
  // True once the session's workers were told to stop.
  bool closing() const { return workers.stopping(); }

  // ---- identity and folders
  std::string BrokerID, UserID, Password, AppID, AuthCode;
  std::string s_, flowfile, logfile, flowTrader;

  // ---- the user's channels and shared defaults every class takes (Python objects)
  linkwell::PyRef FTDmaxsize, Notify, Subscribequeue, quote_queue;
  // Results and events on the user's Notify channels, on the class's routes.
  Delivery delivery;

  // ---- the internal channels every class has
  ChanPtr RoadOne, sendReqQryqueue, sendOnRspqueue, exception_queue;

  std::atomic<bool> is_login{false};
  // Rung as a login completes and as the session goes: the workers wait for the login on it.
  LoginBell login_bell;

  // ---- the workers; each class registers its own, the request sender among them
  WorkerSet workers;
  WorkerPtr sendreqqry;

  // The session's own Python object while its threads may use it.
  linkwell::PyRef keep_alive;

 protected:
  // log_lock: the lock the session writes its files under; none: a lock of the log's own.
  SessionKernel(const Routes& routes, core::ReentrantMutex* log_lock);
  ~SessionKernel() = default;
  // Writes what is still queued for the log once the log lock is free, waiting wait seconds at
  // most (none when the GIL is held: no wait for that lock may hold it); the lines still unwritten
  // then are lost, and stderr says how many. A failure to write loses the lines.
  void write_rest_of_log(double wait = 0.0) noexcept;
  // Whether a thread that lets go of its last hold of the log lock writes the lines queued
  // meanwhile: on once the lock is made, off before it is destroyed (a session's own lock: on
  // from the start).
  void log_at_let_go(bool on) {
    if (on) {
      log_.write_at_let_go();
    } else {
      log_.stop_writing_at_let_go();
    }
  }

  // Takes the Python objects every class is given: the request limits and the user's channels.
  void take_shared(SessionArgs& a);
  // Sets s_, flowfile (the root), logfile and flowTrader: the log folder under the broker as the
  // caller named it, the flow folder under the resolved one; a market-data session's own
  // sub-folders "Md" and "FlowMd".
  void place_folders(const std::string& s, const std::string& root, const std::string& log_broker,
                     bool market_data);
  // Makes the log and flow folders; throws what making a folder throws.
  void make_folders() const;
  // Lets go of the caller's objects, in order, then of the session's own Python object, which may
  // destroy the session. GIL held.
  void drop(std::initializer_list<linkwell::PyRef*> refs);
  // The end of a Release by close(), true when it ended every worker. The log is written first,
  // after another thread's hold of its lock, and the workers that hold kept are waited for again.
  // Once every worker has ended, the session's Python object goes with the user's last reference
  // (under lock, which the API's release takes too); else a reader still held in a user's
  // channel keeps the session, and its Python object, alive, and the workers still running are
  // logged: " -<released>,线程仍在运行:<names>".
  // Each wait for another thread's hold of the log lock gives up after query_answer_timeout, as
  // every other call of a user does: two sessions whose channels' puts release each other hold
  // the lock the other's Release waits for. The lines left are then written by the holder as it
  // lets go, and the words returned say so and what was done; a Release made again once the hold
  // is over finishes the end. None when nothing was left.
  std::optional<std::string> end_release(bool ended, std::mutex& lock,
                                         const std::string& released);

 private:
  mutable core::ReentrantMutex own_log_lock_;
  core::ReentrantMutex* log_lock_;
  mutable SessionLog log_;
};

}  // namespace velmora::korvane::kernel
