// The message the router puts on an internal channel for each routed callback.
// Built on the API's callback thread from C++ copies only; its Python form is a
// dict with the six keys rsp, pRspInfo, nRequestID, bIsLast, reqfunc, kw, in
// that order, absent parts shown as None.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/trader/session/record_copy.h"
#include "linkwell/native_message.h"

namespace velmora::korvane::trader {

// The callback's context map: reqfunc (the request class) and reqoper (the
// operation's label), in insertion order. Each callback makes its own.
struct CallbackContext {
  std::vector<std::pair<std::string, std::string>> entries;

  // The context of a caller that gives none: reqfunc set to empty text.
  static CallbackContext none_given() { return CallbackContext{{{"reqfunc", ""}}}; }

  const std::string* get(const std::string& key) const {
    for (const auto& [k, v] : entries)
      if (k == key) return &v;
    return nullptr;
  }
};

struct CallbackMessage final : linkwell::NativeMessage {
  RecordCopy rsp;
  RecordCopy pRspInfo;
  std::optional<int> nRequestID;
  std::optional<bool> bIsLast;
  std::string reqfunc;  // the callback's name; it chose the channel
  CallbackContext kw;

  // A fresh dict; the GIL must be held.
  nanobind::object to_python() const override;
};

}  // namespace velmora::korvane::trader
