#include "korvane/kernel/road_wait.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/record_py.h"
#include "core/repr.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/channels.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

// A note as the sender reads it. Untied: a bare "Disconnected" (no request named), which ends
// the wait of whatever request is on the road.
struct Note {
  bool disconnected = false;
  bool untied = false;
  int nRequestID = 0;
  bool bIsLast = false;
  std::optional<RspInfo> pRspInfo;
};

std::optional<Note> python_note(nb::handle obj) {
  if (nb::isinstance<nb::str>(obj)) {
    if (nb::cast<std::string_view>(obj) != "Disconnected") return std::nullopt;
    return Note{true, true, 0, false, std::nullopt};
  }
  if (!nb::isinstance<nb::dict>(obj)) return std::nullopt;
  nb::dict d = nb::borrow<nb::dict>(obj);
  if (!d.contains("nRequestID") || !d.contains("bIsLast") || !d.contains("pRspInfo"))
    return std::nullopt;
  Note n;
  nb::handle id = d["nRequestID"];
  if (!nb::isinstance<nb::int_>(id)) return std::nullopt;
  n.nRequestID = nb::cast<int>(id);
  n.bIsLast = nb::cast<bool>(nb::bool_(d["bIsLast"]));
  nb::handle info = d["pRspInfo"];
  if (!info.is_none()) {
    if (!nb::isinstance<nb::dict>(info)) return std::nullopt;
    nb::dict i = nb::borrow<nb::dict>(info);
    // An empty info counts as no error.
    if (nb::len(i) != 0) {
      if (!i.contains("ErrorID")) return std::nullopt;
      RspInfo r;
      r.ErrorID = nb::cast<int>(i["ErrorID"]);
      if (i.contains("ErrorMsg")) r.ErrorMsg = core::text_form(i["ErrorMsg"]);
      n.pRspInfo = r;
    }
  }
  return n;
}

// The note behind a channel item; none for an item that is not a note.
std::optional<Note> read_note(Item& item) {
  if (item.is_native()) {
    if (auto* a = dynamic_cast<const AnswerNote*>(item.native().get())) {
      return Note{a->disconnected, false, a->nRequestID, a->bIsLast, a->pRspInfo};
    }
    if (is_text(item, "Disconnected")) return Note{true, true, 0, false, std::nullopt};
    return std::nullopt;
  }
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  try {
    return python_note(obj);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string info_text(const std::optional<RspInfo>& info) {
  return info ? core::repr(*info) : core::repr_none();
}

}  // namespace

Waited wait_answers(RoadHolder& holder, const RoadRequest& req, std::optional<RspInfo>& last_info) {
  const int n = req.nRequestID;
  bool retaking = false;
  for (;;) {
    // Each note starts a new answer time-out. A released API sends no more answers: the wait
    // ends at once rather than at the time-out.
    auto deadline = linkwell::deadline_after(
        retaking ? core::settings().disconnect_retake_wait
                 : req.answer_within.value_or(core::settings().query_answer_timeout));
    std::optional<Item> got;
    while (!got && !holder.released() && linkwell::Clock::now() < deadline) {
      auto slice = linkwell::deadline_after(core::settings().login_poll);
      got = holder.road().chan().get_until(std::min(slice, deadline));
    }
    if (!got) return holder.released() ? Waited::Failed : Waited::TimedOut;
    std::optional<Note> note = read_note(*got);
    if (!note) return Waited::Failed;
    if (note->disconnected) {
      if (note->untied && req.retake_after_disconnect && !retaking) {
        retaking = true;
        continue;
      }
      // A disconnection of an earlier request that finished meanwhile is passed over.
      if (retaking || note->untied || note->nRequestID == n) return Waited::Failed;
      continue;
    }
    retaking = false;
    bool last = note->nRequestID == n && note->bIsLast;
    if (last) {
      last_info = note->pRspInfo;
      if (!req.no_log) {
        holder.log(core::now_str() + " -" + req.reqoper +
                       ":收到响应/回报,bIsLast:True,nRequestID:" + std::to_string(n) +
                       ",rspinfo:" + info_text(last_info) + ",参数:" + req.text(),
                   false);
      }
      if (is_error(last_info) &&
          (req.reqfuncname == "ReqAuthenticate" || req.reqfuncname == "ReqUserLogin") &&
          holder.refused_login()) {
        return Waited::Ended;  // a test's replacement of the exit returns here
      }
      if (req.reqfuncname == "ReqUserLogin") holder.progress_start();
    }
    holder.progress_step();
    if (last) return Waited::Answered;
  }
}

namespace {

std::string failed_line(const RoadRequest& req, const char* why) {
  return core::now_str() + " -" + req.reqoper + ":" + why + ",参数:" + req.text() +
         ",请求编号:" + std::to_string(req.nRequestID) + "\n";
}

}  // namespace

std::string lost_answers_line(const RoadRequest& req) {
  return failed_line(req, "执行出错,数据丢失");
}

std::string late_answer_line(const RoadRequest& req) {
  return failed_line(req, "获取响应超时");
}

}  // namespace velmora::korvane::kernel
