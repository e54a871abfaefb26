#include "korvane/sessions/live/live_order_port.h"

#include <any>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/rules/entry/entry_request.h"
#include "korvane/sessions/live/entry_messages.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/trader_api.h"
#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/requests/request_py.h"

namespace velmora::korvane::trader {

EntryResult submit(TraderApi& s, core::NamedValues& i, const std::string& reqfuncname,
                   const SubmitTexts& texts, bool memo_is_mark, std::optional<double> timeout) {
  RequestPtr kw = requests::request_from_values(i);
  // A truth value passes as a lot count (True is one lot); the CTP record takes an integer.
  if (core::Value* v = kw->params.find("Volume"); v && std::holds_alternative<bool>(*v))
    *v = static_cast<long long>(std::get<bool>(*v));
  // A false memo held as its text form (an empty list) goes as the false memo it is.
  if (core::Value* v = kw->params.find("OrderMemo"); v && memo_is_mark) *v = std::string();
  std::optional<requests::Result> r;
  try {
    r = order_and_wait(s, reqfuncname, kw, timeout.value_or(core::settings().order_answer_timeout));
  } catch (const std::exception& e) {
    // The request could not be completed (a value the CTP record cannot take): nothing was sent.
    requests::write_back(*kw, i);
    return {std::nullopt, refuse(s, i, entry::failed_with(texts.label, e.what()))};
  }
  requests::write_back(*kw, i);
  const std::string head = core::now_str() + " -" + std::string(texts.label) + "错误,";
  const auto* answer = r ? std::any_cast<requests::OrderAnswer>(&*r) : nullptr;
  // The session was released before the order went out: nothing was sent.
  if (!r && s.released()) return {std::nullopt, kCutOffText};
  // The caller is answered now, whoever holds data_lock: the line is queued for the log then.
  auto told = [&s](const std::string& text, bool print) {
    s.log_soon(text, print);
    return text;
  };
  if (!answer)
    return {std::nullopt,
            told(head + "获取回报超时,参数:" + request_text(i) + "请检查网络\n", true)};
  if (answer->failed) {
    told(head + "错误信息:" + answer->text + ",参数:" + request_text(i) + std::string(texts.check) +
             "\n",
         false);
    return {std::nullopt, answer->text};
  }
  return {*answer, {}};
}

EntryResult bounded_entry(TraderApi& s, std::string_view reqfuncname, core::NamedValues& i,
                          const std::function<EntryResult()>& run) {
  return within_time_out(
      s, core::settings().order_answer_timeout, reqfuncname,
      [&i] {
        // As the request engine would have sent it: the caller's quote is no part of it.
        i.erase("_signal_quote");
        return request_text(i);
      },
      run,
      // The line is the answer, as a refusal's logged line is.
      [](const std::string& line) { return EntryResult{std::nullopt, line}; });
}

entry::PortAnswer port_answer(const EntryResult& r) {
  if (!r.answer) return {{}, std::nullopt, r.text};
  return {r.answer->order_id, r.answer->record, r.answer->text};
}

EntryResult entry_result(const entry::PortAnswer& a) {
  if (!a.order) return {std::nullopt, a.text};
  requests::OrderAnswer answer;
  answer.order_id = a.order_id;
  answer.record = a.order;
  answer.text = a.text;
  return {std::move(answer), {}};
}

entry::PortAnswer LiveOrderPort::place(const entry::OrderTicket& t, double) {
  return port_answer(
      submit(s_, i_, "ReqOrderInsert", {entry::order_label, "请检查输入参数"}, t.memo_is_mark));
}

}  // namespace velmora::korvane::trader
