// What sendreq puts on a sender's channel: the request's CTP call with its filled record, its
// label and the request dict. Python reads it as the tuple (request name, record dict, label,
// request dict).
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <memory>

#include "korvane/sessions/requests/quiet_queries.h"
#include "korvane/sessions/requests/request.h"
#include "korvane/sessions/live/request_table.h"
#include "linkwell/chan_item.h"
#include "linkwell/native_message.h"

namespace velmora::korvane::trader {

class QueuedItem final : public linkwell::NativeMessage {
 public:
  QueuedItem(const RequestKind& kind, FilledRequest filled, requests::RequestPtr kw,
             std::shared_ptr<requests::QuietClaim> quiet = nullptr)
      : kind(kind), filled(std::move(filled)), kw(std::move(kw)), quiet(std::move(quiet)) {}

  const RequestKind& kind;
  FilledRequest filled;
  requests::RequestPtr kw;
  // A quiet query's place on the queue (requests/quiet_queries.h); none for every other request.
  std::shared_ptr<requests::QuietClaim> quiet;

  nanobind::object to_python() const override {
    return nanobind::make_tuple(kw->reqfuncname, nanobind::steal(filled.record_python()),
                                kind.reqoper, kw->to_python());
  }
};

// The queued item behind a channel item, or nullptr when the item is something else.
inline const QueuedItem* queued_item(const linkwell::ChanItem& item) {
  return item.is_native() ? dynamic_cast<const QueuedItem*>(item.native().get()) : nullptr;
}

}  // namespace velmora::korvane::trader
