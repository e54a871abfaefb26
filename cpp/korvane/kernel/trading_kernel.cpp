#include "korvane/kernel/trading_kernel.h"

#include "core/console.h"
#include "core/replace_file.h"

namespace velmora::korvane::kernel {

TradingKernel::TradingKernel(const Routes& routes) : SessionKernel(routes, &ledger.data_lock) {}

void TradingKernel::make_trading_folders(const std::string& s, const std::string& root,
                                         const std::string& log_broker) {
  place_folders(s, root, log_broker, false);
  core::py_print("日志记录路径:" + logfile + "\n");
  make_folders();
  core::remove_stale_replacements(logfile);
}

}  // namespace velmora::korvane::kernel
