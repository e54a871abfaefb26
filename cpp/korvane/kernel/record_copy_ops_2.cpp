// The conversions of the CTP records of part 2 (ctp/records/all.h), made once.
#include "core/any_record_ops.h"
#include "korvane/kernel/record_copy.h"

#define VELMORA_MAKE_RECORD_OPS(R)                                                   \
  template VELMORA_API const ::velmora::core::AnyRecord::Ops*                      \
  ::velmora::core::AnyRecord::ops_for<::velmora::ctp::R>();
VELMORA_CTP_RECORDS_2(VELMORA_MAKE_RECORD_OPS)
#undef VELMORA_MAKE_RECORD_OPS
