#include "korvane/kernel/session_kernel.h"

#include <optional>
#include <utility>

#include "core/text.h"

#include "korvane/kernel/foundation_use.h"
#include "korvane/kernel/session_log.h"

namespace velmora::korvane::kernel {

SessionKernel::SessionKernel(const Routes& routes, std::recursive_mutex* log_lock)
    : delivery(routes, Notify, [this](const std::string& line) { log(line); }),
      log_lock_(log_lock ? log_lock : &own_log_lock_),
      log_(*log_lock_) {}

void SessionKernel::log(const std::string& text, bool print) const {
  log_.write(logfile, text, print);
}

void SessionKernel::write_rest_of_log() noexcept {
  try {
    log_.try_flush();
  } catch (const std::exception&) {
    // A log that cannot be written at the end loses its last lines, not the process.
  }
}

void SessionKernel::log_soon(const std::string& text, bool print) const {
  log_.write_soon(logfile, text, print);
}

void SessionKernel::flush_log() const { log_.flush(); }

bool SessionKernel::try_flush_log() const { return log_.try_flush(); }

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
  logfile = flowfile + "/logs/" + log_broker + "/" + UserID + (market_data ? "/Md/" : "/") + s_;
  flowTrader = flowfile + "/flows/" + BrokerID + "/" + UserID +
               (market_data ? "/FlowMd/" : "/FlowTrader/") + s_;
}

void SessionKernel::make_folders() const {
  make_folder(logfile);
  make_folder(flowTrader);
}

void SessionKernel::drop(std::initializer_list<linkwell::PyRef*> refs) {
  for (linkwell::PyRef* r : refs) r->reset();
  keep_alive.reset();  // may destroy the session
}

void SessionKernel::end_release(bool ended, std::mutex& lock, const std::string& head) {
  // What the workers queued is in the log once Release returns: it waits for a user's hold of the
  // log lock to end.
  flush_log();
  if (ended) {
    std::lock_guard lk(lock);
    keep_alive.reset();
    return;
  }
  if (const std::optional<std::string> running = workers.still_running())
    log(core::now_str() + head + *running + "\n");
}

}  // namespace velmora::korvane::kernel
