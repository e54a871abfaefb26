#include "korvane/kernel/session_kernel.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "core/settings.h"
#include "core/text.h"

#include "korvane/kernel/foundation_use.h"
#include "korvane/kernel/lock_wait.h"
#include "korvane/kernel/session_log.h"

namespace velmora::korvane::kernel {

SessionKernel::SessionKernel(const Routes& routes, core::ReentrantMutex* log_lock)
    : delivery(routes, Notify, [this](const std::string& line) { log(line); }),
      log_lock_(log_lock ? log_lock : &own_log_lock_),
      log_(*log_lock_) {
  // A lock of the caller's is made after this base: the caller turns the hook on.
  if (!log_lock) log_.write_at_let_go();
}

void SessionKernel::log(const std::string& text, bool print) const {
  log_.write(logfile, text, print);
}

void SessionKernel::write_rest_of_log(double wait) noexcept {
  try {
    if (const std::size_t lost = log_.settle(wait))
      std::fputs((core::now_str() + " -会话结束时data_lock仍被占用," + std::to_string(lost) +
                  "行日志未能写入:" + logfile + "\n")
                     .c_str(),
                 stderr);
  } catch (const std::exception&) {
    // A log that cannot be written at the end loses its last lines, not the process.
  }
}

void SessionKernel::log_soon(const std::string& text, bool print) const {
  log_.write_soon(logfile, text, print);
}

void SessionKernel::log_later(const std::string& text, bool print) const {
  log_.queue(logfile, text, print);
}

void SessionKernel::flush_log() const { log_.flush(); }

bool SessionKernel::try_flush_log() const { return log_.try_flush(); }

bool SessionKernel::flush_log_within(double seconds) const { return log_.flush_within(seconds); }

void SessionKernel::take_shared(SessionArgs& a) {
  FTDmaxsize = std::move(a.FTDmaxsize);
  Notify = std::move(a.Notify);
  Subscribequeue = std::move(a.Subscribequeue);
  quote_queue = std::move(a.quote_queue);
}

void SessionKernel::place_folders(const std::string& s, const std::string& root,
                                  const std::string& log_broker, bool market_data) {
  s_ = s;
  flowfile = root_folder(root);
  logfile =
      flowfile + "/logs/" + account_levels(log_broker, UserID) + (market_data ? "Md/" : "") + s_;
  flowTrader = flowfile + "/flows/" + account_levels(BrokerID, UserID) +
               (market_data ? "FlowMd/" : "FlowTrader/") + s_;
}

void SessionKernel::make_folders() const {
  make_folder(logfile);
  make_folder(flowTrader);
}

void SessionKernel::drop(std::initializer_list<linkwell::PyRef*> refs) {
  for (linkwell::PyRef* r : refs) r->reset();
  keep_alive.reset();  // may destroy the session
}

std::optional<std::string> SessionKernel::end_release(bool ended, std::mutex& lock,
                                                      const std::string& released) {
  const double bound = core::settings().query_answer_timeout;
  // What the workers queued is in the log once Release returns: it waits for another thread's
  // hold of the log lock to end, as long as any call of a user waits for it.
  const bool held = !try_flush_log();
  bool written = !held || flush_log_within(bound);
  // The workers that waited for that hold go on once it ends: they are given their time again
  // (not by a worker, which must not wait for another).
  if (!ended && held && written && !workers.on_a_worker())
    ended = workers.wait(core::settings().close_join_timeout);
  // None when called from a worker; empty when every worker has ended by now.
  const std::optional<std::string> running = ended ? "" : workers.still_running();
  if (running && !running->empty()) {
    log_soon(core::now_str() + " -" + released + ",线程仍在运行:" + *running + "\n");
    // Not waited for twice: once given up, the line waits for the holder's let-go with the rest.
    if (written) written = flush_log_within(bound);
  }
  std::optional<std::string> left;
  if (!written) {
    left = lock_wait_words(core::LockWaitExpired{bound, "Release"}) + ";" + released +
           (running && !running->empty() ? ",线程仍在运行:" + *running : std::string()) +
           ";日志尚未写完,由持有该锁的线程释放该锁时写入;该锁释放后可再调用Release";
  }
  if (running && running->empty()) {
    std::lock_guard lk(lock);
    keep_alive.reset();  // may destroy the session
  }
  return left;
}

}  // namespace velmora::korvane::kernel
