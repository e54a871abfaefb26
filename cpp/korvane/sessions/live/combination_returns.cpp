// The exchange's verdict on a combination action: logged, booked into the position details and
// combination details when it took effect, and handed to the combination request it answers.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/kernel/answer_note.h"
#include "korvane/kernel/callback_message.h"
#include "korvane/rules/answers/events.h"
#include "korvane/rules/combinations/form_combination.h"
#include "korvane/rules/combinations/split_combination.h"
#include "korvane/rules/ledger/close_order.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/sessions/live/live_rates.h"
#include "korvane/sessions/live/live_order_returns.h"
#include "korvane/sessions/live/position_cache.h"
#include "korvane/sessions/live/rate_lookups.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

using combinations::CombAction;

namespace {

// The legs' margin rates come from the cache only. A lookup that asked the front would wait for
// the query sender, which holds the combination request on the road until this verdict answers
// it, and the answer could only be stored under data_lock. The legs are held instruments, whose
// rates the start-up and the position refreshes fetch; a futures leg without them is priced at
// zero margin rates and logged.
void note_uncached_leg_rates(TraderApi& s, const std::string& InstrumentID) {
  ledger::CombParts parts;
  try {
    parts = ledger::comb_parts(InstrumentID);
  } catch (const std::exception&) {
    return;
  }
  for (const std::string* leg : {&parts.leg_one, &parts.leg_two}) {
    bool future;
    {
      std::lock_guard lk(s.ledger.data_lock);
      const ledger::InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(*leg);
      future = ins && !ins->is_option();
    }
    if (future && !get_symbol_marginrate(s, *leg, false).rates) {
      std::lock_guard lk(s.ledger.data_lock);
      s.log(core::now_str() + " -申请组合记账:合约" + *leg + "的保证金率未缓存,按0计算\n", false);
    }
  }
}

void book_action(TraderApi& s, const CombAction& rtn) {
  note_uncached_leg_rates(s, rtn.InstrumentID);
  std::lock_guard lk(s.ledger.data_lock);
  ledger::Ledger& b = s.ledger;
  LiveRates cached_rates(s, false);
  const combinations::CombTerms terms{
      [&b](const std::string& id) { return b.ProductPropertyDict.find(id); },
      accounting::margin_lookup(cached_rates), b.TradingDay.value_or("")};
  combinations::CombOutcome out;
  if (rtn.CombDirection == ctp::THOST_FTDC_CMDR_UnComb) {
    out = combinations::split_combination(b.PositionDetailDict, b.PositionCombineDetailDict, rtn,
                                          terms, b.ProductPropertyDict);
  } else if (rtn.CombDirection == ctp::THOST_FTDC_CMDR_Comb) {
    long long counter = s.ComTradeID.load();
    out = combinations::form_combination(b.PositionDetailDict, b.PositionCombineDetailDict, rtn,
                                         counter, terms);
    s.ComTradeID = counter;
  }
  if (out.refused) s.log(core::now_str() + " -申请组合回报未记账," + *out.refused + "\n");
  for (const std::string& line : out.skipped)
    s.log(core::now_str() + " -申请组合回报记账跳过," + line + "\n");
}

void refresh_and_push(TraderApi& s, const std::string& InstrumentID) {
  auto r = std::make_shared<Request>();
  r->params.set("InstrumentID", InstrumentID);
  r->params.set("no_back", true);
  r->params.set("wait_return", false);
  r->no_back = true;
  s.sendreq("ReqQryInvestorPosition", r);
  put_text(s.save_data_queue, "trade");
  answers::PositionsEvent e;
  try {
    // Rates from the cache only: the query sender still holds the combination request.
    e.pos.set(InstrumentID, get_position(s, InstrumentID, false, true));
  } catch (const std::exception& err) {
    std::lock_guard lk(s.ledger.data_lock);
    s.log(core::now_str() + " -申请组合后持仓计算失败,合约:" + InstrumentID + "," + err.what() +
          "\n");
    return;
  }
  SessionOutbox(s, 0).push_event(std::move(e));
}

// The combination request of this session that the return answers: its reference is the
// request's number, so the verdict reaches its own request even when another query is on the
// road meanwhile. None when no such request waits for a verdict.
std::optional<int> pending_request(TraderApi& s, const CombAction& rtn) {
  const std::optional<long long> n = ledger::blank_free_number(rtn.CombActionRef);
  if (!n || *n <= 0 || *n > INT32_MAX) return std::nullopt;
  const int id = static_cast<int>(*n);
  RequestPtr kw = s.ReqID.find(id);
  if (!kw || kw->reqfuncname != "ReqCombActionInsert" || !s.ReqID.on_road(id)) return std::nullopt;
  return id;
}

std::string notice(const CombAction& rtn) {
  return core::now_str() + " -监测到外部申请组合,合约:" + rtn.InstrumentID +
         ", 方向:" + (rtn.Direction == ctp::THOST_FTDC_D_Buy ? "多" : "空") +
         ", 数量:" + std::to_string(rtn.Volume) +
         ", 执行:" + (rtn.CombDirection == ctp::THOST_FTDC_CMDR_UnComb ? "拆分" : "合并") +
         ", 状态:" + rtn.StatusMsg + "\n";
}

}  // namespace

void handle_comb_action(TraderApi& s, const CallbackMessage& msg) {
  const auto* rtn = msg.rsp.as<CombAction>();
  if (!rtn) return;
  const bool accepted = rtn->ActionStatus == ctp::THOST_FTDC_OAS_Accepted;
  if (!accepted && rtn->ActionStatus != ctp::THOST_FTDC_OAS_Rejected) return;
  {
    std::lock_guard lk(s.ledger.data_lock);
    s.log(core::now_str() + " -OnRtnCombAction申请组合," + msg.rsp.repr() + "\n", false);
  }
  if (accepted) {
    book_action(s, *rtn);
    refresh_and_push(s, rtn->InstrumentID);
  }
  bool own;
  {
    std::lock_guard lk(s.ledger.data_lock);
    own =
        std::to_string(rtn->FrontID) == s.FrontID && std::to_string(rtn->SessionID) == s.SessionID;
  }
  if (!own) {
    std::lock_guard lk(s.ledger.data_lock);
    s.log(notice(*rtn));
    return;
  }
  const std::optional<int> n = pending_request(s, *rtn);
  if (!n) {
    std::lock_guard lk(s.ledger.data_lock);
    s.log(core::now_str() + " -申请组合回报没有等待中的申请组合请求,仅记账:CombActionRef:" +
              rtn->CombActionRef + "\n",
          false);
    return;
  }
  std::optional<kernel::RspInfo> info;
  if (!accepted) {
    kernel::RspInfo r;
    r.ErrorID = 1;
    r.ErrorMsg = rtn->StatusMsg;
    info = r;
  }
  kernel::post_answer_note(*s.RoadOne, *n, true, info);
}

}  // namespace velmora::korvane::trader
