// The message that asks the market-data side to subscribe instruments:
// Python reads it as {"Subscribe": [ids]}; a C++ reader takes the ids.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "linkwell/native_message.h"

namespace velmora::korvane::kernel {

struct SubscribeMessage final : linkwell::NativeMessage {
  std::vector<std::string> Subscribe;

  nanobind::object to_python() const override {
    nanobind::list ids;
    for (const std::string& id : Subscribe) ids.append(nanobind::str(id.data(), id.size()));
    nanobind::dict d;
    d["Subscribe"] = ids;
    return d;
  }
};

}  // namespace velmora::korvane::kernel
