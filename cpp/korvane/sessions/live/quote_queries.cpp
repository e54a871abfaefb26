#include "korvane/sessions/live/quote_queries.h"

#include <algorithm>
#include <any>
#include <mutex>
#include <string>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/requests/send_line.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using ledger::AccountRecord;
using ledger::QuoteRecord;

namespace {

struct Lines {
  const char* failed;     // the query failed
  const char* timed_out;  // no result came in time
};
constexpr Lines kSnapshot{"查询合约行情快照超时或其他错误,参数:", "查询合约行情快照超时,参数:"};
constexpr Lines kFunds{"查询资金账户超时或其他错误,参数:", "查询资金账户超时,参数:"};
constexpr const char* kSnapshotQuery = "ReqQryDepthMarketData";
constexpr const char* kFundsQuery = "ReqQryTradingAccount";

void log_failure(TraderApi& s, const char* text, const RequestPtr& i) {
  // The request as registered, with what the senders added to it.
  std::optional<Request> registered = i->nRequestID ? s.ReqID.copy(i->nRequestID) : std::nullopt;
  const std::string shown = requests::request_text(registered ? *registered : *i);
  // Its caller waits for no other thread's hold of data_lock: queued for the log then.
  s.log_soon(core::now_str() + " -" + text + shown + "请检查网络\n");
}

// Sends request `name` with i as its dict and waits for its own outcome and
// then, up to timeout seconds, for its result of type R.
template <class R>
std::optional<R> front_query(TraderApi& s, const char* name, const RequestPtr& i, double timeout,
                             const Lines& lines) {
  QueryResult r = query_and_wait(s, name, i, timeout);
  if (r.outcome != requests::Outcome::Success) {
    if (!r.cut_off && !r.refused_here) log_failure(s, lines.failed, i);
    return std::nullopt;
  }
  const R* value = r.result ? std::any_cast<R>(&*r.result) : nullptr;
  if (!value) {
    log_failure(s, lines.timed_out, i);
    return std::nullopt;
  }
  return *value;
}

// The caller's request for a line, as it stands when the line is made.
auto shown(const RequestPtr& i) {
  return [i] { return requests::request_text(*i); };
}

}  // namespace

QuoteAnswer get_quote(TraderApi& s, const RequestPtr& i) {
  const std::string id =
      requests::as_text(requests::required(i->params, "InstrumentID"), "InstrumentID");
  return within_time_out(
      s, core::settings().query_answer_timeout, kSnapshotQuery, shown(i),
      [&]() -> QuoteAnswer {
        {
          std::lock_guard lk(s.ledger.data_lock);
          const std::vector<std::string>& unsub = s.ledger.UnsubQuote;
          const QuoteRecord* q = s.ledger.Quote.find(id);
          if (q && std::find(unsub.begin(), unsub.end(), id) == unsub.end()) return {*q, false};
        }
        return {get_market_data(s, i), true};
      },
      [](const std::string&) { return QuoteAnswer{std::nullopt, true}; });
}

std::optional<QuoteRecord> get_market_data(TraderApi& s, const RequestPtr& i) {
  return within_time_out(
      s, core::settings().query_answer_timeout, kSnapshotQuery, shown(i),
      [&] {
        return front_query<QuoteRecord>(s, kSnapshotQuery, i,
                                        core::settings().snapshot_result_timeout, kSnapshot);
      },
      [](const std::string&) { return std::optional<QuoteRecord>(); });
}

std::optional<AccountRecord> get_account_ctp(TraderApi& s, const RequestPtr& i) {
  return within_time_out(
      s, core::settings().query_answer_timeout, kFundsQuery, shown(i),
      [&] {
        return front_query<AccountRecord>(s, kFundsQuery, i, core::settings().query_result_timeout,
                                          kFunds);
      },
      [](const std::string&) { return std::optional<AccountRecord>(); });
}

AccountRecord get_account(TraderApi& s) {
  std::lock_guard lk(s.ledger.data_lock);
  return s.ledger.AccountDict;
}

}  // namespace velmora::korvane::trader
