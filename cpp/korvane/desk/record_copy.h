// An owned copy of one CTP record, taken on the API's callback thread so that
// nothing of the API's buffers outlives the callback. It stays a typed C++
// value for the consumers (as<R>()); its Python, repr and JSON forms are the
// record's own: for a CTP record, the dict of its fields in ascending
// code-point order of their names, every name capitalised, as each record's
// declaration checks at compile time (ctp/records/field_order.h).
#pragma once

#include "core/any_record.h"

namespace velmora::korvane::desk {

using RecordCopy = core::AnyRecord;

}  // namespace velmora::korvane::desk
