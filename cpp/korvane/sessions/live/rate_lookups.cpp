#include "korvane/sessions/live/rate_lookups.h"

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/rules/answers/outbox.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/live/own_thread.h"
#include "korvane/sessions/live/request_waits.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using ledger::CommissionRates;
using ledger::InstrumentRecord;
using ledger::MarginRates;
using ledger::OptionCommRates;
using ledger::OptionTradeCost;
using ledger::StrikeRates;

namespace {

// What sets the four kinds of lookup apart: the query, the words of its log lines, where the
// rates sit in the instrument record (their presence is the cache mark) and what the answer
// consumer hands a waiting caller.
template <class V>
struct Answered {
  using Value = V;
  static std::optional<V> answered(const std::any& r) {
    if (const V* v = std::any_cast<V>(&r)) return *v;
    return std::nullopt;
  }
};

// Rates kept as one group of the instrument record.
template <class V, std::optional<V> InstrumentRecord::*Slot>
struct Rates : Answered<V> {
  static std::optional<V> cached(const InstrumentRecord& ins) { return ins.*Slot; }
  static void merge(InstrumentRecord& ins, const V& v) { ins.*Slot = v; }
};

struct Commission : Rates<CommissionRates, &InstrumentRecord::commission> {
  static constexpr const char* query = "ReqQryInstrumentCommissionRate";
  static constexpr const char* subject = " -查询合约";
  static constexpr const char* what = "手续费率";
};

struct Margin : Rates<MarginRates, &InstrumentRecord::margin> {
  static constexpr const char* query = "ReqQryInstrumentMarginRate";
  static constexpr const char* subject = " -查询合约";
  static constexpr const char* what = "保证金率";
};

// Only the five trade-cost figures are merged: the instrument's own margin ratios stay its own.
struct TradeCost : Rates<OptionTradeCost, &InstrumentRecord::trade_cost> {
  static constexpr const char* query = "ReqQryOptionInstrTradeCost";
  static constexpr const char* subject = " -查询期权";
  static constexpr const char* what = "保证金";
};

// The mark is the six commission rates, as for futures; the exercise rates come along when the
// record has them.
struct OptionCommission : Answered<OptionCommRates> {
  static constexpr const char* query = "ReqQryOptionInstrCommRate";
  static constexpr const char* subject = " -查询期权";
  static constexpr const char* what = "手续费";
  static std::optional<Value> cached(const InstrumentRecord& ins) {
    if (!ins.commission) return std::nullopt;
    return Value{ins.commission, ins.strike};
  }
  static void merge(InstrumentRecord& ins, const Value& v) {
    ins.commission = v.commission.value_or(CommissionRates{});
    ins.strike = v.strike.value_or(StrikeRates{});
  }
};

// Merges v unless the record got rates of its kind meanwhile (from the answer consumer, whose
// merge of the answer of this very query came first when it filed it under this instrument).
template <class Kind>
void merge_unless_cached(TraderApi& s, const std::string& id, const typename Kind::Value& v) {
  std::lock_guard lk(s.ledger.data_lock);
  InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(id);
  if (ins && !Kind::cached(*ins)) Kind::merge(*ins, v);
}

// What the instrument record holds of the kind's rates, read under data_lock.
template <class Kind>
struct Probe {
  bool known = false;  // the instrument book holds the instrument
  std::optional<typename Kind::Value> cached;
};

template <class Kind>
Probe<Kind> probe(TraderApi& s, const std::string& id) {
  std::lock_guard lk(s.ledger.data_lock);
  const InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(id);
  if (!ins) return {};
  return {true, Kind::cached(*ins)};
}

template <class Kind>
void log_failure(TraderApi& s, const std::string& id, const char* ending) {
  // Its caller waits for no other thread's hold of data_lock: queued for the log then.
  s.log_soon(core::now_str() + Kind::subject + id + Kind::what + ending);
}

// The request a lookup sends: its parameters in the order the request lists them.
RequestPtr rate_request(const std::string& id, const TradeCostQuery* cost) {
  auto kw = std::make_shared<Request>();
  requests::set(kw->params, "InstrumentID", id);
  if (cost) {
    requests::set(kw->params, "InputPrice", cost->InputPrice);
    requests::set(kw->params, "UnderlyingPrice", cost->UnderlyingPrice);
    requests::set(kw->params, "HedgeFlag", cost->HedgeFlag);
  }
  requests::set(kw->params, "wait_return", true);
  kw->wait_return = true;
  return kw;
}

// Closes the caller's slot however the wait ends, so nothing arriving later is kept for it.
class Slot {
 public:
  Slot(requests::Outcomes& o, int n) : o_(o), n_(n) {}
  ~Slot() { o_.forget(n_); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  requests::Outcomes& o_;
  int n_;
};

// The rates once the query was sent: its outcome and result, merged into the instrument record.
template <class Kind>
std::optional<typename Kind::Value> answer_of(TraderApi& s, const std::string& id, int n);

template <class Kind>
std::optional<typename Kind::Value> ask(TraderApi& s, const std::string& id, bool block,
                                        const TradeCostQuery* cost) {
  Probe<Kind> first = probe<Kind>(s, id);
  if (!first.known) return std::nullopt;  // no instrument to ask about
  if (first.cached) return first.cached;
  if (!block) return std::nullopt;

  RequestPtr kw = rate_request(id, cost);
  if (query_refused_here(s, Kind::query, *kw)) return std::nullopt;
  sendreq_waiting(s, Kind::query, kw);  // a value the query cannot take raises here
  Slot slot(outcomes(s), kw->nRequestID);
  try {
    return answer_of<Kind>(s, id, kw->nRequestID);
  } catch (const core::LockWaitExpired&) {
    // Sent, and its answer came, but the record is another thread's past the caller's time-out.
    log_failure<Kind>(s, id, "超时,请检查网络\n");
    return std::nullopt;
  }
}

template <class Kind>
std::optional<typename Kind::Value> lookup(TraderApi& s, const std::string& id, bool block,
                                           const TradeCostQuery* cost = nullptr) {
  return within_time_out(
      s, core::settings().query_answer_timeout, Kind::query,
      [&] { return requests::request_text(*rate_request(id, cost)); },
      [&] { return ask<Kind>(s, id, block, cost); },
      [](const std::string&) { return std::optional<typename Kind::Value>(); });
}

template <class Kind>
std::optional<typename Kind::Value> answer_of(TraderApi& s, const std::string& id, int n) {
  using Value = typename Kind::Value;
  requests::Outcomes& out = outcomes(s);
  switch (out.wait_outcome(n)) {
    case requests::Outcome::Skipped:
      // The rates arrived after the test above and the engine did not ask again.
      return probe<Kind>(s, id).cached;
    case requests::Outcome::Success: {
      std::optional<requests::Result> r = out.wait_result(n, core::settings().query_result_timeout);
      std::optional<Value> got = r ? Kind::answered(*r) : std::nullopt;
      if (!got) {
        log_failure<Kind>(s, id, "超时,请检查网络\n");
        return std::nullopt;
      }
      // The consumer filed the answer under the instrument or its product; an answer under
      // another id reaches this record only here.
      merge_unless_cached<Kind>(s, id, *got);
      return got;
    }
    default: {
      if (!cut_off(s, false)) log_failure<Kind>(s, id, "超时或其他错误,请检查网络\n");
      // Only the front's word that it has no such rates is remembered; anything else is asked
      // again next time.
      std::optional<requests::Result> r = out.wait_result(n, 0.0);
      if (r && std::any_cast<answers::NoRates>(&*r)) merge_unless_cached<Kind>(s, id, Value{});
      return std::nullopt;
    }
  }
}

}  // namespace

std::optional<CommissionRates> get_symbol_commission(TraderApi& s, const std::string& InstrumentID,
                                                     bool block) {
  return lookup<Commission>(s, InstrumentID, block);
}

SymbolMargin get_symbol_marginrate(TraderApi& s, const std::string& InstrumentID, bool block) {
  return within_time_out(
      s, core::settings().query_answer_timeout, Margin::query,
      [&] { return requests::request_text(*rate_request(InstrumentID, nullptr)); },
      [&] {
        SymbolMargin m;
        {
          // The instrument's own ratios are read first, and only once.
          std::lock_guard lk(s.ledger.data_lock);
          if (const InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(InstrumentID)) {
            m.LongMarginRatio = ins->LongMarginRatio;
            m.ShortMarginRatio = ins->ShortMarginRatio;
          }
        }
        m.rates = lookup<Margin>(s, InstrumentID, block);
        return m;
      },
      [](const std::string&) { return SymbolMargin{}; });
}

OptionCommRates get_option_commission(TraderApi& s, const std::string& InstrumentID, bool block) {
  return lookup<OptionCommission>(s, InstrumentID, block).value_or(OptionCommRates{});
}

std::optional<OptionTradeCost> get_option_marginrate(TraderApi& s, const std::string& InstrumentID,
                                                     const TradeCostQuery& q, bool block) {
  return lookup<TradeCost>(s, InstrumentID, block, &q);
}

}  // namespace velmora::korvane::trader
