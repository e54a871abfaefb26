// The supervisor: the first failure report of any worker (or the watchdog's
// time-out) shuts the session down. Later reports stay unread.
#include <nanobind/nanobind.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/text.h"
#include "korvane/kernel/channels.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

void TraderApi::exception_thread_td() {
  try {
    Item report = exception_queue->chan().get();
    if (closing()) return;
    std::string text = item_text(report);
    std::string entry = "\n";
    entry += core::now_str();
    entry += "------------------------------+\n";
    entry += text;
    entry += "\n";
    log(entry);
    // The API first, before anything that may wait on a channel of the user's: the order
    // sender, the order dispatcher and the save thread go on, refusing what still comes, until
    // the user's Release.
    release_api();
    workers.stop_on_failure();
    // The snapshot is a record for the user; failing to write it must not keep
    // the user from being told.
    try {
      log_json();
    } catch (const std::exception& e) {
      log(core::now_str() + " -持仓快照文件写入失败:" + e.what() + "\n");
    }
    // Told without waiting: a full channel must not keep the supervisor from ending.
    if (VMexception_queue && VMexception_queue.ptr() != Py_None) {
      if (std::optional<std::string> why = kernel::put_user_stop_nowait(VMexception_queue))
        log(core::now_str() + " -工作线程异常通知未能放入VMexception_queue:" + *why + "\n");
    }
    Join();
    core::py_print("交易接口释放");
  } catch (const std::exception& e) {
    // The supervisor has no failure channel: say why it stopped.
    log(core::now_str() + " -交易接口关闭出错:" + e.what() + "\n");
  }
}

}  // namespace velmora::korvane::trader
