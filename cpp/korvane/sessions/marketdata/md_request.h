// A request of the market-data session on its way to the front: one batch of
// at most 200 ids to subscribe or unsubscribe, queued by the subscription
// worker or the login answer and sent by the request sender. Python reads it
// as (operation name, label, request dict).
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/export.h"
#include "linkwell/chan_item.h"
#include "linkwell/native_message.h"
#include "linkwell/py_ref.h"

namespace velmora::korvane::marketdata {

// The most ids in one request to the front.
inline constexpr std::size_t kBatchSize = 200;

struct VELMORA_API MdRequest {
  std::vector<std::string> InstrumentIDList;
  // The requester's correlation id, any Python value, and its text form for
  // the log line (taken with the GIL when it was read).
  std::shared_ptr<const linkwell::PyRef> ReqID;
  std::string ReqID_text;
  // Set by the sender: the request class and product the flow control reads.
  bool completed = false;

  // The dict as Python shows it: InstrumentIDList, ReqID, reqfunc, product.
  std::string text() const;
  nanobind::dict to_python() const;  // GIL held
};

using MdRequestPtr = std::shared_ptr<MdRequest>;

struct VELMORA_API MdRequestItem final : linkwell::NativeMessage {
  MdRequestItem(bool unsubscribe, MdRequestPtr kw, std::uint64_t booking)
      : unsubscribe(unsubscribe), kw(std::move(kw)), booking(booking) {}
  bool unsubscribe;
  MdRequestPtr kw;
  // The subscription book's booking of it (subscription_book.h): a direct call booked after it
  // takes its ids out.
  std::uint64_t booking;

  const char* operation() const {
    return unsubscribe ? "UnSubscribeMarketData" : "SubscribeMarketData";
  }
  const char* label() const { return unsubscribe ? "退订行情" : "订阅行情"; }
  nanobind::object to_python() const override;
};

// The login item `sendreq` queues: (operation, request record, label, kw).
// The sender serves only batches; it passes this one over.
struct VELMORA_API MdLoginItem final : linkwell::NativeMessage {
  linkwell::PyRef record, kw;
  nanobind::object to_python() const override;
};

// The request items for the ids of one booking cut into batches, in order.
VELMORA_API std::vector<std::shared_ptr<MdRequestItem>> batches(
    bool unsubscribe, const std::vector<std::string>& ids, std::uint64_t booking,
    const std::shared_ptr<const linkwell::PyRef>& ReqID = nullptr,
    const std::string& ReqID_text = "");

}  // namespace velmora::korvane::marketdata
