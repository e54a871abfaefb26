// The note on a session's `_RoadOne`: one per answer of a request, telling whoever has the request
// on the road (in the trading session the query sender, or a caller carrying its own query:
// sessions/requests/road.h) which request the answer belongs to, whether it was the last one and
// whether the front reported an error. The market-data session posts one per answer too.
//
// In the trading session it is posted by the query-answer consumer (after it has applied the
// answer and delivered any result), by the order-return consumer for the session's own
// combination request, and by the disconnect handler for the request on the road. A
// disconnection note names its request, so a note that arrives after that request finished cannot
// fail the next one.
//
// Python sees a note as the dict {"nRequestID", "bIsLast", "pRspInfo"} (its field table) or the
// text "Disconnected"; the sender also takes notes in those forms from Python.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/export.h"
#include "core/record.h"
#include "ctp/records/session.h"
#include "linkwell/native_message.h"
#include "linkwell/thread_chan.h"

namespace velmora::korvane::kernel {

// The response info of an answer; ErrorID 0 means no error.
using RspInfo = ctp::CThostFtdcRspInfoField;

class VELMORA_API AnswerNote final : public linkwell::NativeMessage {
 public:
  int nRequestID = 0;
  bool bIsLast = false;
  std::optional<RspInfo> pRspInfo;
  // The front disconnected while request nRequestID was on the road.
  bool disconnected = false;

  static constexpr auto fields = std::make_tuple(core::field("nRequestID", &AnswerNote::nRequestID),
                                                 core::field("bIsLast", &AnswerNote::bIsLast),
                                                 core::field("pRspInfo", &AnswerNote::pRspInfo));

  nanobind::object to_python() const override;  // GIL held
};

// Puts an answer note on the road channel; any thread, no GIL needed.
VELMORA_API void post_answer_note(linkwell::ThreadChan& road, int nRequestID, bool bIsLast,
                                  std::optional<RspInfo> pRspInfo);
// Puts the disconnection note of request nRequestID.
VELMORA_API void post_disconnected(linkwell::ThreadChan& road, int nRequestID);

}  // namespace velmora::korvane::kernel
