// The Python classes of the CTP records of part 2 (ctp/records/all.h).
#include "bindings/thosttraderapi/bind_record.h"
#include "bindings/thosttraderapi/records.h"
#include "ctp/records/all.h"

namespace velmora::bindings {

void bind_records_2(nanobind::module_& m) {
#define VELMORA_BIND_RECORD(Rec) bind_record<ctp::Rec>(m, #Rec);
  VELMORA_CTP_RECORDS_2(VELMORA_BIND_RECORD)
#undef VELMORA_BIND_RECORD
}

}  // namespace velmora::bindings
