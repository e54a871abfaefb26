#include "korvane/kernel/answer_loop.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "core/repr.h"
#include "core/text.h"
#include "ctp/records/all.h"
#include "korvane/kernel/answer_note.h"
#include "korvane/kernel/callback_message.h"
#include "korvane/kernel/channels.h"
#include "korvane/rules/answers/answer.h"

namespace velmora::korvane::kernel {

namespace answers = trader::answers;
using answers::Answer;
using answers::Outbox;
using trader::ledger::BookFiles;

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
std::string parameter_text(AnswerHost& host, const CallbackMessage& msg, bool json) {
  if (std::optional<core::NamedValues> d = host.request_on_road(msg.nRequestID))
    return json ? core::json_value(*d, false) : core::repr_value(*d);
  return json ? core::to_json(msg, false) : core::repr(msg);
}

std::string request_number(const std::optional<int>& n) {
  return n ? std::to_string(*n) : std::string("None");
}

void log_refused(AnswerHost& host, Outbox& out, const CallbackMessage& msg, const Answer& a,
                 const RspInfo& info, bool shows_last) {
  std::string params = parameter_text(host, msg, true);
  out.log(core::now_str() + " -" + msg.reqfunc + a.reqoper + "失败,错误信息:" + info.ErrorMsg +
          ",nRequestID:" + request_number(a.nRequestID) +
          (shows_last ? std::string(",bIsLast:") + (a.bIsLast ? "True" : "False") : "") +
          ",参数:" + params + "\n");
}

void log_empty(AnswerHost& host, Outbox& out, const CallbackMessage& msg, const Answer& a) {
  std::string params = parameter_text(host, msg, false);
  out.log(core::now_str() + " -" + a.reqoper +
              "失败,数据为空,当前无数据或可能有未知原因错误,参数:" + params + "\n",
          out.is_logged_in());
}

// The request a query's answer callback answers: OnRspQryOrder answers ReqQryOrder.
std::string request_of(std::string_view reqfunc) {
  constexpr std::string_view kAnswer = "OnRsp";
  if (!reqfunc.starts_with(kAnswer)) return {};
  return "Req" + std::string(reqfunc.substr(kAnswer.size()));
}

// Handles one answer; tells the road's holder of it unless `quiet`.
void handle(AnswerHost& host, const CallbackMessage& msg, const BookFiles& files, bool quiet,
            const AnswerRules& rules) {
  Answer a{files,   msg.nRequestID, msg.bIsLast.value_or(false), {}, msg.kw, std::nullopt,
           nullptr, nullptr};
  a.seq = msg.seq;
  if (const std::string* oper = msg.kw.text("reqoper")) a.reqoper = *oper;
  if (const RspInfo* info = msg.pRspInfo.as<RspInfo>()) a.note_info = *info;
  take_record(a, msg.rsp);
  std::unique_ptr<Outbox> out = host.outbox(a.nRequestID);

  // A start-up query that a later one replaced, or whose connection was lost, loads nothing: its
  // answer is older than what the book holds or will hold.
  if (out->superseded(a.nRequestID)) {
    if (a.bIsLast)
      out->log(core::now_str() + " -" + a.reqoper +
                   (out->of_lost_connection() ? "的响应属于已断开的连接,未载入,nRequestID:"
                                              : "的响应在其后的查询之后到达,未载入,nRequestID:") +
                   request_number(a.nRequestID) + "\n",
               false);
    // A load of the details after the start-up whose connection was lost ends with it, unused.
    out->takes_detail_load(a, true);
  } else if (a.note_info && a.note_info->ErrorID != 0) {
    // An answer is refused when, and only when, the broker's information carries a non-zero
    // ErrorID.
    log_refused(host, *out, msg, a, *a.note_info, rules.failure_shows_last);
    // Only the connection now up decides: a lost connection's refusal is logged and ends nothing,
    // since the next connection authenticates and logs in anew.
    if (is_login_chain(msg.reqfunc) && !out->of_lost_connection()) {
      host.refused_login();
      return;
    }
    if (msg.reqfunc == "OnRspCombActionInsert") {
      out->log(core::now_str() + " -申请组合失败," + msg.rsp.repr() + "\n", false);
    }
    if (a.bIsLast)
      out->startup_query_failed(a.nRequestID, request_of(msg.reqfunc),
                                a.reqoper + "失败," + a.note_info->ErrorMsg, false);
  } else if (msg.reqfunc == "OnRspCombActionInsert" && rules.comb_reply_not_last) {
    // A reply without an error is no verdict: the exchange's combination return answers the
    // request, and the request must not count as done before it.
    a.bIsLast = false;
  } else {
    if (!msg.rsp && a.bIsLast) {
      log_empty(host, *out, msg, a);
      // An empty authentication or login answer is no refusal (it carries no
      // ErrorID): the query sender must not end the process on it.
      if (!is_login_chain(msg.reqfunc)) {
        RspInfo empty;
        empty.ErrorID = 1;
        empty.ErrorMsg = "数据为空";
        a.note_info = empty;
      }
    }
    if (out->takes_detail_load(a, false) || out->older_than_fills(a.nRequestID, a.bIsLast)) {
    } else if (answers::Handler h = answers::handler_of(msg.reqfunc)) {
      h(host.books(), *out, a);
      if (a.bIsLast) out->startup_answer_loaded(a.nRequestID);
    }
  }
  if (a.bIsLast) out->startup_answer_ended(a.nRequestID);
  if (quiet) return;
  post_answer_note(host.road(), a.nRequestID.value_or(0), a.bIsLast, a.note_info);
}

// One answer that cannot be handled (a record that does not read, an id its handler cannot take
// apart) is logged and passed over: the answers behind it are still handled, and the query it
// answers still hears of it, so its sender does not wait out its time.
void handle_guarded(AnswerHost& host, const CallbackMessage& msg, const BookFiles& files,
                    bool quiet, const AnswerRules& rules) {
  try {
    handle(host, msg, files, quiet, rules);
  } catch (const std::exception& e) {
    host.outbox(msg.nRequestID)
        ->log(core::now_str() + " -" + msg.reqfunc + "处理出错,已跳过:" + e.what() +
              ",响应:" + msg.rsp.repr() + "\n");
    if (!quiet) post_answer_note(host.road(), msg.nRequestID.value_or(0),
                                 msg.bIsLast.value_or(false), std::nullopt);
  }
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

void consume_answers(AnswerHost& host) {
  const BookFiles files(host.logfile());
  linkwell::Chan<Item>& chan = host.answers().chan();
  // The item after a record that is not its answer's last, taken without waiting when it had
  // already come. Nothing past the stop item is taken: another reader may take over from there.
  const AnswerRules rules = host.rules();
  std::optional<Item> next;
  int quiet = 0;
  for (;;) {
    Item item = next ? std::move(*next) : chan.get();
    next.reset();
    if (is_text(item, "exception")) return;
    auto msg = std::dynamic_pointer_cast<const CallbackMessage>(item.native());
    if (!msg) {
      host.outbox(std::nullopt)
          ->log(core::now_str() + " -查询响应队列收到非回调消息,已忽略:" + item_text(item) + "\n");
      continue;
    }
    bool quiet_note = false;
    if (rules.coalesce_notes && !msg->bIsLast.value_or(false) && msg->nRequestID &&
        quiet < kMostQuiet) {
      next = chan.get_until(linkwell::Clock::now());
      quiet_note = next && same_answer(*msg, *next);
    }
    quiet = quiet_note ? quiet + 1 : 0;
    handle_guarded(host, *msg, files, quiet_note, rules);
  }
}

}  // namespace velmora::korvane::kernel
