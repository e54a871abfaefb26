/*
 * Cuts the ids of one booking into request items for the sender, and renders requests either as
 * text for the log line or as Python objects for a reader of the queue.
 */
#include "korvane/sessions/marketdata/md_request.h"

#include <nanobind/stl/string.h>

#include <algorithm>

#include "core/repr.h"

namespace velmora::korvane::marketdata {

namespace nb = nanobind;

std::string MdRequest::text() const {
  std::string t = "{'InstrumentIDList': " + core::repr_value(InstrumentIDList);
  // Uses the text saved when the ReqID was read, so the Python object is not touched here.
  if (ReqID) t += ", 'ReqID': " + ReqID_text;
  if (completed) t += ", 'reqfunc': 'ReqQry', 'product': ''";
  return t + "}";
}

nb::dict MdRequest::to_python() const {
  nb::dict d;
  nb::list ids;
  for (const std::string& id : InstrumentIDList) ids.append(nb::str(id.data(), id.size()));
  d["InstrumentIDList"] = ids;
  if (ReqID) d["ReqID"] = ReqID->get();
  if (completed) {
    d["reqfunc"] = "ReqQry";
    d["product"] = "";
  }
  return d;
}

nb::object MdRequestItem::to_python() const {
  return nb::make_tuple(operation(), label(), kw->to_python());
}

nb::object MdLoginItem::to_python() const {
  return nb::make_tuple("ReqUserLogin", record.get(), "请求账户登录", kw.get());
}

std::vector<std::shared_ptr<MdRequestItem>> batches(
    bool unsubscribe, const std::vector<std::string>& ids, std::uint64_t booking,
    const std::shared_ptr<const linkwell::PyRef>& ReqID, const std::string& ReqID_text) {
  std::vector<std::shared_ptr<MdRequestItem>> out;
  // 450 ids give batches of 200, 200 and 50; an empty list gives no item at all.
  for (std::size_t at = 0; at < ids.size(); at += kBatchSize) {
    // A separate MdRequest per batch, because the sender sets completed and trims the id list in
    // place; only the ReqID object is shared.
    auto kw = std::make_shared<MdRequest>();
    const std::size_t end = std::min(ids.size(), at + kBatchSize);
    kw->InstrumentIDList.assign(ids.begin() + at, ids.begin() + end);
    kw->ReqID = ReqID;
    kw->ReqID_text = ReqID_text;
    out.push_back(std::make_shared<MdRequestItem>(unsubscribe, std::move(kw), booking));
  }
  return out;
}

}  // namespace velmora::korvane::marketdata
