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

void log_failure(TraderApi& s, const char* text, const RequestPtr& i) {
  // The request as registered, with what the senders added to it.
  std::optional<Request> registered = i->nRequestID ? s.ReqID.copy(i->nRequestID) : std::nullopt;
  const std::string shown = requests::request_text(registered ? *registered : *i);
  s.log(core::now_str() + " -" + text + shown + "请检查网络\n");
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

}  // namespace

QuoteAnswer get_quote(TraderApi& s, const RequestPtr& i) {
  const std::string id =
      requests::as_text(requests::required(i->params, "InstrumentID"), "InstrumentID");
  {
    std::lock_guard lk(s.ledger.data_lock);
    const std::vector<std::string>& unsub = s.ledger.UnsubQuote;
    const QuoteRecord* q = s.ledger.Quote.find(id);
    if (q && std::find(unsub.begin(), unsub.end(), id) == unsub.end()) return {*q, false};
  }
  return {get_market_data(s, i), true};
}

std::optional<QuoteRecord> get_market_data(TraderApi& s, const RequestPtr& i) {
  return front_query<QuoteRecord>(s, "ReqQryDepthMarketData", i,
                                  core::settings().snapshot_result_timeout, kSnapshot);
}

std::optional<AccountRecord> get_account_ctp(TraderApi& s, const RequestPtr& i) {
  return front_query<AccountRecord>(s, "ReqQryTradingAccount", i,
                                    core::settings().query_result_timeout, kFunds);
}

AccountRecord get_account(TraderApi& s) {
  std::lock_guard lk(s.ledger.data_lock);
  return s.ledger.AccountDict;
}

}  // namespace velmora::korvane::trader
