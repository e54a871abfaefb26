// A record with a date-time field and an optional one, standing in for the
// replayed quotes (their "datetime") and the backtest's result rows (their
// "ctp_datetime", absent on the first row) in tests of the generic conversions.
#pragma once

#include <optional>
#include <string>

#include "core/date_time.h"
#include "core/record_macro.h"

namespace velmora::coretest {

#define VELMORA_SAMPLE_TIMED_FIELDS(X)           \
  X(std::string, InstrumentID)                   \
  X(core::DateTime, datetime)                    \
  X(std::optional<core::DateTime>, ctp_datetime) \
  X(double, LastPrice)

struct SampleTimed {
  VELMORA_RECORD(SampleTimed, VELMORA_SAMPLE_TIMED_FIELDS)
};

}  // namespace velmora::coretest
