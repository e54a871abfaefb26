// Tick intake on the API's callback thread: the change filter, the volume
// rule and the store run on the C++ record under the subscription book's
// lock; a kept tick goes on the quote channel as a native message, which the
// trading side's quote thread reads as a record and a Python reader as a dict.
#include <nanobind/nanobind.h>

#include <memory>
#include <string>

#include "core/gil.h"
#include "core/text.h"
#include "korvane/kernel/python_calls.h"
#include "korvane/kernel/quote_messages.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace velmora::korvane::marketdata {

namespace nb = nanobind;

void MdApi::OnRtnDepthMarketData(ctp::CThostFtdcDepthMarketDataField* pDepthMarketData) {
  if (!pDepthMarketData) return;
  std::optional<Tick> kept = book.take(*pDepthMarketData);
  if (!kept) return;
  linkwell::NativePtr msg = kernel::tick_message(std::move(*kept));
  if (native_quote_) {
    native_quote_->put_native(std::move(msg));
    return;
  }
  nb::gil_scoped_acquire gil;
  nb::object chan = quote_queue.get();
  if (!chan.is_valid() || chan.is_none()) return;
  try {
    chan.attr("put")(msg->to_python());
  } catch (nb::python_error& e) {
    // The user's channel failed: the next tick still comes.
    const std::string line =
        core::now_str() + " -行情无法送达用户通道:" + kernel::python_error_text(e) + "\n";
    core::GilUnlocked unlocked;
    log(line, false);
  }
}

}  // namespace velmora::korvane::marketdata
