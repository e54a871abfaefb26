#include "korvane/sessions/live/comb_requests.h"

#include <memory>
#include <mutex>

#include "core/repr.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/requests/outcomes.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

// The request as registered, with what the sender marked on it, for a failure line: the
// caller's dict as the request completed it, in the caller's order.
std::string shown(TraderApi& s, const RequestPtr& i) {
  std::optional<Request> registered = i->nRequestID ? s.ReqID.copy(i->nRequestID) : std::nullopt;
  return core::repr_value((registered ? *registered : *i).caller_dict());
}

// The caller's dict for the line of a request given up unsent.
auto caller_text(const RequestPtr& i) {
  return [i] { return core::repr_value(i->caller_dict()); };
}

}  // namespace

bool insert_comb_action(TraderApi& s, const RequestPtr& i) {
  return within_time_out(
      s, core::settings().query_answer_timeout, "ReqCombActionInsert", caller_text(i),
      [&] {
        // No result follows the verdict: nothing is waited for after the outcome.
        const QueryResult r = query_and_wait(s, "ReqCombActionInsert", i, 0.0);
        if (r.outcome == requests::Outcome::Success) return true;
        if (!r.cut_off && !r.refused_here)
          s.log_soon(core::now_str() + " -申请组合错误,请检查网络或参数,参数" + shown(s, i) + "\n");
        return false;
      },
      [](const std::string&) { return false; });
}

std::optional<std::vector<std::string>> qry_comb_leg(TraderApi& s, const RequestPtr& i) {
  using Legs = std::optional<std::vector<std::string>>;
  return within_time_out(
      s, core::settings().query_answer_timeout, "ReqQryCombLeg", caller_text(i),
      [&]() -> Legs {
        const QueryResult r = query_and_wait(s, "ReqQryCombLeg", i, 0.0);
        auto failed = [&] {
          s.log_soon(core::now_str() + " -查询组合腿信息失败,参数:" + shown(s, i) + "\n", false);
          return std::nullopt;
        };
        if (r.outcome != requests::Outcome::Success) {
          if (!r.cut_off && !r.refused_here) return Legs(failed());
          return std::nullopt;
        }
        const std::string leg =
            requests::as_text(requests::required(i->params, "LegInstrumentID"), "LegInstrumentID");
        try {
          std::lock_guard lk(s.ledger.data_lock);
          return s.ledger.comb_legs.combinations_of(leg);
        } catch (const core::LockWaitExpired&) {
          // Answered, but the book is another thread's past the caller's time-out.
          return failed();
        }
      },
      [](const std::string&) { return Legs(); });
}

ledger::OrderedMap<ledger::PositionRecord> get_comb_action_pos(TraderApi& s) {
  ledger::OrderedMap<ledger::PositionRecord> out;
  std::lock_guard lk(s.ledger.data_lock);
  for (const auto& [id, p] : s.ledger.Position)
    if (!s.ledger.ProductPropertyDict.contains(id)) out.set(id, p);
  return out;
}

combinations::CombSurvey qry_symbol_comb_uncomb(TraderApi& s,
                                                const std::vector<std::string>& ExchangeID) {
  std::vector<std::string> unknown;
  {
    std::lock_guard lk(s.ledger.data_lock);
    unknown = combinations::legs_to_look_up(s.ledger, ExchangeID);
  }
  // Without data_lock: the query sender and the answer consumer take it while a look-up waits.
  for (const std::string& leg : unknown) {
    auto kw = std::make_shared<Request>();
    requests::set(kw->params, "LegInstrumentID", leg);
    qry_comb_leg(s, kw);
  }
  std::lock_guard lk(s.ledger.data_lock);
  return combinations::survey_combinations(s.ledger, ExchangeID);
}

}  // namespace velmora::korvane::trader
