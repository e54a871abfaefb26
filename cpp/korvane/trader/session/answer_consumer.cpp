#include "korvane/trader/session/answer_consumer.h"

#include <nanobind/nanobind.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "core/record_py.h"
#include "core/repr.h"
#include "core/text.h"
#include "ctp/records/all.h"
#include "korvane/desk/answer_note.h"
#include "korvane/trader/answers/answer.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/session/process_exit.h"
#include "korvane/trader/session/request_waits.h"
#include "korvane/trader/session/sendreq.h"
#include "korvane/trader/session/session_outbox.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

using answers::Answer;
using answers::RspInfo;
using ledger::BookFiles;

namespace {

// Points the answer at the message's record and its type.
void take_record(Answer& a, const RecordCopy& rsp) {
#define VELMORA_TAKE(T)                   \
  if (const auto* p = rsp.as<ctp::T>()) { \
    a.record = p;                         \
    a.record_type = &typeid(ctp::T);      \
    return;                               \
  }
  VELMORA_CTP_RECORDS(VELMORA_TAKE)
#undef VELMORA_TAKE
}

bool is_login_chain(std::string_view reqfunc) {
  return reqfunc == "OnRspAuthenticate" || reqfunc == "OnRspUserLogin";
}

// The parameters of an answer for its log line: the request dict when the
// answer belongs to the query on the road, else the whole message; as JSON
// (json.dumps with non-ASCII kept as it is) or as Python writes the dict.
std::string parameter_text(TraderApi& api, const CallbackMessage& msg, bool json) {
  if (msg.nRequestID && local_req(api, *msg.nRequestID)) {
    if (std::optional<Request> kw = api.ReqID.copy(*msg.nRequestID)) {
      core::NamedValues d = kw->dict();
      return json ? core::json_value(d, false) : core::repr_value(d);
    }
  }
  return json ? core::to_json(msg, false) : core::repr(msg);
}

std::string request_number(const std::optional<int>& n) {
  return n ? std::to_string(*n) : std::string("None");
}

void log_refused(TraderApi& api, const CallbackMessage& msg, const Answer& a, const RspInfo& info) {
  std::string params = parameter_text(api, msg, true);
  api.log(core::now_str() + " -" + msg.reqfunc + a.reqoper + "失败,错误信息:" + info.ErrorMsg +
          ",nRequestID:" + request_number(a.nRequestID) +
          ",bIsLast:" + (a.bIsLast ? "True" : "False") + ",参数:" + params + "\n");
}

void log_empty(TraderApi& api, const CallbackMessage& msg, const Answer& a) {
  std::string params = parameter_text(api, msg, false);
  api.log(core::now_str() + " -" + a.reqoper +
              "失败,数据为空,当前无数据或可能有未知原因错误,参数:" + params + "\n",
          api.is_login);
}

// The start-up answers whose refusal stops the loading short of login.
bool stalls_startup(std::string_view reqfunc) {
  return reqfunc == "OnRspSettlementInfoConfirm" || reqfunc == "OnRspQryInvestorPositionDetail" ||
         reqfunc == "OnRspQryTradingAccount";
}

// Handles one answer; tells the road's holder of it unless `quiet`.
void handle(TraderApi& api, const CallbackMessage& msg, const BookFiles& files, bool quiet) {
  Answer a{files,   msg.nRequestID, msg.bIsLast.value_or(false), {}, msg.kw, std::nullopt,
           nullptr, nullptr};
  if (const std::string* oper = msg.kw.text("reqoper")) a.reqoper = *oper;
  if (const RspInfo* info = msg.pRspInfo.as<RspInfo>()) a.note_info = *info;
  take_record(a, msg.rsp);
  // What a handler queues belongs to the start-up chain of the answered request, if any.
  RequestPtr answered = a.nRequestID ? api.ReqID.find(*a.nRequestID) : nullptr;
  SessionOutbox out(api, answered ? answered->connection : 0);

  // An answer is refused when, and only when, the broker's information
  // carries a non-zero ErrorID.
  if (a.note_info && a.note_info->ErrorID != 0) {
    log_refused(api, msg, a, *a.note_info);
    if (is_login_chain(msg.reqfunc)) {
      api.Release();
      end_process(1);
      return;
    }
    if (msg.reqfunc == "OnRspCombActionInsert") {
      api.log(core::now_str() + " -申请组合失败," + msg.rsp.repr() + "\n", false);
    }
    if (stalls_startup(msg.reqfunc) && !api.is_login && a.bIsLast)
      answers::report_stalled_startup(out, a.reqoper + "失败," + a.note_info->ErrorMsg);
  } else if (msg.reqfunc == "OnRspCombActionInsert") {
    // A reply without an error is no verdict: the exchange's combination return answers the
    // request (combination_returns.cpp), and the request must not count as done before it.
    a.bIsLast = false;
  } else {
    if (!msg.rsp && a.bIsLast) {
      log_empty(api, msg, a);
      // An empty authentication or login answer is no refusal (it carries no
      // ErrorID): the query sender must not end the process on it.
      if (!is_login_chain(msg.reqfunc)) {
        RspInfo empty;
        empty.ErrorID = 1;
        empty.ErrorMsg = "数据为空";
        a.note_info = empty;
      }
    }
    if (answers::Handler h = answers::handler_of(msg.reqfunc)) h(api.ledger, out, a);
  }
  if (quiet) return;
  desk::post_answer_note(*api.RoadOne, a.nRequestID.value_or(0), a.bIsLast, a.note_info);
}

std::shared_ptr<const CallbackMessage> message_of(Item& item) {
  auto msg = std::dynamic_pointer_cast<const CallbackMessage>(item.native());
  if (!msg) throw std::runtime_error("查询响应队列收到非回调消息:" + item_text(item));
  return msg;
}

// A record that is not its answer's last, with the next record of the same answer already come,
// needs no note of its own: the next one's note tells the query sender as much. A long run still
// sends one note in so many records, so that the sender's answer time-out, which each note starts
// anew, measures the time between notes rather than the length of the answer.
constexpr int kMostQuiet = 64;

bool same_answer(const CallbackMessage& msg, const Item& next) {
  auto n = std::dynamic_pointer_cast<const CallbackMessage>(next.native());
  return n && n->nRequestID == msg.nRequestID;
}

}  // namespace

void checkrsp(TraderApi& api) {
  const BookFiles files(api.logfile);
  linkwell::Chan<Item>& chan = api.sendOnRspqueue->chan();
  // The item after a record that is not its answer's last, taken without waiting when it had
  // already come. Nothing past the stop item is taken: another reader may take over from there.
  std::optional<Item> next;
  int quiet = 0;
  for (;;) {
    Item item = next ? std::move(*next) : chan.get();
    next.reset();
    if (is_text(item, "exception")) return;
    auto msg = message_of(item);
    bool quiet_note = false;
    if (!msg->bIsLast.value_or(false) && msg->nRequestID && quiet < kMostQuiet) {
      next = chan.get_until(linkwell::Clock::now());
      quiet_note = next && same_answer(*msg, *next);
    }
    quiet = quiet_note ? quiet + 1 : 0;
    handle(api, *msg, files, quiet_note);
  }
}

}  // namespace velmora::korvane::trader
