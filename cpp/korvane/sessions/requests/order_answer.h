// The answer of the order sender to the caller of an insert or a cancel.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>

#include "core/export.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::requests {

struct VELMORA_API OrderAnswer {
  std::string order_id;
  // Sent insert: the order record the book holds (a copy); sent cancel: none.
  std::optional<ledger::OrderRecord> record;
  // Failed send: the send line. Sent cancel: "vmtrd撤单已报送".
  std::string text;
  bool failed = false;

  // The failed send's line, or {order_id: record or text}; GIL held.
  nanobind::object to_python() const;
};

}  // namespace velmora::korvane::trader::requests
