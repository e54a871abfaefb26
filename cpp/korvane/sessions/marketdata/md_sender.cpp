// The request sender: one batch at a time, in queue order, once logged in and
// admitted by the flow control; each call logged, a refused one printed too
// and dropped.
#include <mutex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/text.h"
#include "korvane/kernel/return_code.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace velmora::korvane::marketdata {

void MdApi::whilereq() {
  for (;;) {
    Item item = sendReqQryqueue->chan().get();
    if (kernel::is_text(item, "exception")) return;
    const auto* req =
        item.is_native() ? dynamic_cast<const MdRequestItem*>(item.native().get()) : nullptr;
    if (!req) {
      // Only batches are sent from here; anything else is passed over.
      log(core::now_str() + " -行情请求队列收到无法发送的数据,已忽略:" + kernel::item_text(item) +
          "\n");
      continue;
    }
    if (!wait_login()) return;
    send(*req);
  }
}

void MdApi::send(const MdRequestItem& item) {
  MdRequest& kw = *item.kw;
  kw.completed = true;
  while (!TimeFrequency->flow().enable_reqtime("ReqQry")) {
    if (closing()) return;
  }
  int code = -1;
  int n = 0;
  {
    std::lock_guard lk(send_lock_);
    // A direct call booked since has gone to the front already: its ids are not sent again behind
    // it, with what the book no longer holds.
    kw.InstrumentIDList = book.unchanged_since(kw.InstrumentIDList, item.booking);
    if (kw.InstrumentIDList.empty()) return;
    n = next_request_id();
    std::vector<char*> p;
    for (const std::string& id : kw.InstrumentIDList) p.push_back(const_cast<char*>(id.c_str()));
    if (ctp::CThostFtdcMdApi* a = api())
      code = item.unsubscribe ? a->UnSubscribeMarketData(p.data(), static_cast<int>(p.size()))
                              : a->SubscribeMarketData(p.data(), static_cast<int>(p.size()));
  }
  const std::string line = core::now_str() + " -" + item.label() + ":" +
                           kernel::return_code_text(code) + ",参数:" + kw.text() + "\n";
  log(line, false);
  if (code != 0) {
    core::py_print(line);
    return;
  }
  TimeFrequency->flow().add_reqtime("ReqQry");
  std::lock_guard lk(state_lock);
  ReqID.emplace_back(n, item.kw);
  // Nothing reads the record of sent requests: only the latest are kept.
  while (ReqID.size() > kReqIDKeep) ReqID.pop_front();
}

}  // namespace velmora::korvane::marketdata
