// An owned copy of one CTP record, taken on the API's callback thread so that
// nothing of the API's buffers outlives the callback. It stays a typed C++
// value for the consumers (as<R>()); its Python, repr and JSON forms are the
// record's own: for a CTP record, the dict of its fields in ascending
// code-point order of their names, every name capitalised, as each record's
// declaration checks at compile time (ctp/records/field_order.h).
#pragma once

#include "core/any_record.h"
#include "core/export.h"
#include "ctp/records/all.h"

// The conversions of every CTP record, made once in the core library (record_copy_ops_*.cpp)
// for every unit that copies CTP records.
#define VELMORA_DECLARE_RECORD_OPS(R)                                                \
  extern template VELMORA_API const ::velmora::core::AnyRecord::Ops*                \
  ::velmora::core::AnyRecord::ops_for<::velmora::ctp::R>();
VELMORA_CTP_RECORDS(VELMORA_DECLARE_RECORD_OPS)
#undef VELMORA_DECLARE_RECORD_OPS

namespace velmora::korvane::kernel {

using RecordCopy = core::AnyRecord;

}  // namespace velmora::korvane::kernel
