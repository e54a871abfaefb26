// The live session's two dispatchers of the user's request channels, on the kernel's frame
// (kernel/serve_channel.h) and its table of operations (requests/live_operations.h): Reqqueue, answered
// on "ans_queue", and Orderqueue, answered on "ans_order_queue".
#pragma once

#include <optional>
#include <string>

#include "korvane/kernel/delivery.h"
#include "korvane/kernel/operation_table.h"
#include "korvane/kernel/serve_channel.h"

namespace velmora::korvane::trader {

class TraderApi;

// The session's side of one dispatcher: the login it waits for, its table's operations on its
// channel, the answers on its route, the session's log.
class ServedChannel : public kernel::ChannelHost {
 public:
  ServedChannel(TraderApi& s, kernel::Channel channel, kernel::Payload route)
      : s_(s), channel_(channel), route_(route) {}

  bool wait_login() override;
  std::optional<kernel::OpResult> serve(kernel::RequestItem& item, nanobind::handle dict) override;
  void answer(const linkwell::NativePtr& payload) override;
  void log(const std::string& line) override;
  void log_soon(const std::string& line) override;
  // A channel whose get() raised is read again while the session is open.
  kernel::GetFailed after_failed_get() override;

 protected:
  TraderApi& s_;

 private:
  kernel::Channel channel_;
  kernel::Payload route_;
};

// The worker bodies: each serves its channel until the stop item.
void ReqOperation(TraderApi& s);
void OrderOperation(TraderApi& s);

}  // namespace velmora::korvane::trader
