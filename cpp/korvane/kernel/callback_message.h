// The message the router puts on an internal channel for each routed callback.
// Built on the API's callback thread from C++ copies only; its Python form is a
// dict with the six keys rsp, pRspInfo, nRequestID, bIsLast, reqfunc, kw, in
// that order, absent parts shown as None, made by the record layer from the
// field table below, like its repr and JSON forms.
#pragma once

#include <nanobind/nanobind.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/named_values.h"
#include "core/record.h"
#include "korvane/kernel/record_copy.h"
#include "linkwell/native_message.h"

namespace velmora::korvane::kernel {

// The callback's context map: reqfunc (the request class) and reqoper (the
// operation's label), in insertion order. Each callback makes its own.
using CallbackContext = core::NamedValues;

// The context of a caller that gives none: reqfunc set to empty text.
inline CallbackContext no_context() { return CallbackContext{{"reqfunc", std::string()}}; }

struct CallbackMessage final : linkwell::NativeMessage {
  RecordCopy rsp;
  RecordCopy pRspInfo;
  std::optional<int> nRequestID;
  std::optional<bool> bIsLast;
  std::string reqfunc;  // the callback's name; it chose the channel
  CallbackContext kw;
  // The router's count of the callbacks before it and this one: the order the front delivered
  // them in, across channels. Not part of the Python form.
  std::uint64_t seq = 0;
  // The count of the last order-side callback (order returns, order answers) routed before this
  // one: a trade return is booked once the order returns the front sent before it are.
  std::uint64_t orders_before = 0;
  // When the router made it, as the front delivered the callback: the waits of a trade return
  // count from here, not from when its consumer took it.
  std::chrono::steady_clock::time_point routed = std::chrono::steady_clock::now();

  static constexpr auto fields = std::make_tuple(
      core::field("rsp", &CallbackMessage::rsp),
      core::field("pRspInfo", &CallbackMessage::pRspInfo),
      core::field("nRequestID", &CallbackMessage::nRequestID),
      core::field("bIsLast", &CallbackMessage::bIsLast),
      core::field("reqfunc", &CallbackMessage::reqfunc), core::field("kw", &CallbackMessage::kw));

  // A fresh dict; the GIL must be held.
  nanobind::object to_python() const override;
};

// The message of one callback, for the router to number and put.
inline std::shared_ptr<CallbackMessage> callback_message(RecordCopy rsp, RecordCopy pRspInfo,
                                                         std::optional<int> nRequestID,
                                                         std::optional<bool> bIsLast,
                                                         std::string reqfunc, CallbackContext kw) {
  auto msg = std::make_shared<CallbackMessage>();
  msg->rsp = std::move(rsp);
  msg->pRspInfo = std::move(pRspInfo);
  msg->nRequestID = nRequestID;
  msg->bIsLast = bIsLast;
  msg->reqfunc = std::move(reqfunc);
  msg->kw = std::move(kw);
  return msg;
}

}  // namespace velmora::korvane::kernel
