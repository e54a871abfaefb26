/*
 * Posts notes about a request's answers, or about a lost connection, on the road channel, and
 * gives each its Python form when read there.
 */
#include "korvane/kernel/answer_note.h"

#include <memory>
#include <utility>

#include "core/record_py.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

nb::object AnswerNote::to_python() const {
  // Tested first, so a Python reader gets the bare string and not the request number.
  if (disconnected) return nb::str("Disconnected");
  return core::to_dict(*this);
}

void post_answer_note(linkwell::ThreadChan& road, int nRequestID, bool bIsLast,
                      std::optional<RspInfo> pRspInfo) {
  auto note = std::make_shared<AnswerNote>();
  note->nRequestID = nRequestID;
  note->bIsLast = bIsLast;
  note->pRspInfo = std::move(pRspInfo);
  road.put_native(std::move(note));
}

// Only the number and the flag are set; native readers can still see which request was cut off.
void post_disconnected(linkwell::ThreadChan& road, int nRequestID) {
  auto note = std::make_shared<AnswerNote>();
  note->nRequestID = nRequestID;
  note->disconnected = true;
  road.put_native(std::move(note));
}

}  // namespace velmora::korvane::kernel
