// The start-up's steps that load a book, and what a session does when one of them fails twice:
// a step the session can trade without is given up, and the user told what is missing and how to
// load it; a step it cannot trade without stalls the start-up, and the user is told that.
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "korvane/rules/answers/answer.h"

namespace velmora::korvane::trader::answers {

namespace {

constexpr StartupLoad kLoads[] = {
    {"ReqSettlementInfoConfirm", true, false, ""},
    {"ReqQryInstrument", true, false, ""},
    {"ReqQryOrder", false, true, "委托单未载入,本次登录前的委托单不在委托单簿中",
     "委托单未完整载入,本次登录前的委托单只有部分在委托单簿中", "委托单"},
    {"ReqQryTrade", false, true, "成交单未载入,本次登录前的成交不在成交单簿中",
     "成交单未完整载入,本次登录前的成交只有部分在成交单簿中", "成交单"},
    {"ReqQryInvestorPosition", false, true, "持仓汇总未载入,持仓汇总簿为空",
     "持仓汇总未完整载入,持仓汇总簿只有部分记录", "持仓汇总", true},
    {"ReqQryInvestorPositionCombineDetail", false, true, "组合持仓明细未载入,组合持仓明细簿为空",
     "组合持仓明细未完整载入,组合持仓明细簿只有部分记录", "组合持仓明细", true,
     // A close that meets combined lots the book does not hold leaves them in the details.
     ";该查询只载入组合持仓明细簿,持仓明细不变;载入之前如有平仓成交遇到簿中没有的组合持仓,"
     "会话自行重新查询组合持仓明细和持仓明细"},
    {"ReqQryInvestorPositionDetail", true, true, ""},
    {"ReqQryTradingAccount", true, false, ""},
};

}  // namespace

const StartupLoad* startup_load(std::string_view reqfuncname) {
  for (const StartupLoad& l : kLoads)
    if (l.reqfuncname == reqfuncname) return &l;
  return nullptr;
}

std::string StartupLoad::again() const {
  return reqfuncname.starts_with("ReqQry") ? "再次查询" : "再次发送";
}

std::string StartupLoad::given_up(const std::string& what, bool partly) const {
  std::string told = what + "," + again() + "仍失败";
  if (!stalls)
    told += std::string(",") + (partly && *partly_loaded ? partly_loaded : not_loaded) +
            how_to_load() + after_load;
  return told;
}

std::string StartupLoad::how_to_load() const {
  return std::string(";可发送不带过滤条件的") + book + "查询(api.sendreq(\"" +
         std::string(reqfuncname) + "\", {}))载入";
}

bool StartupLoad::by_rows() const { return reqfuncname == "ReqQryInvestorPosition"; }

namespace {

// ",无需再发送…查询(api.sendreq(…))": the call a given-up step's line named is not needed.
std::string no_call_needed(const StartupLoad& step) {
  return std::string(",无需再发送") + step.book + "查询(api.sendreq(\"" +
         std::string(step.reqfuncname) + "\", {}))";
}

template <class T, class Text>
std::string joined(const std::vector<T>& items, Text text) {
  std::string out;
  for (const T& item : items) out += (out.empty() ? "" : "、") + text(item);
  return out;
}

}  // namespace

std::string StartupLoad::older_than_fills(const std::string& reqoper, const std::string& again,
                                          int n) const {
  return core::now_str() + " -" + reqoper +
         "的响应随后到达,但查询发出后已有组合的成交或组合变动," + book + "未载入,已重新查询" +
         again + no_call_needed(*this) + ",nRequestID:" + std::to_string(n) + "\n";
}

std::string StartupLoad::rows_older_than_fills(const std::string& reqoper,
                                               const std::vector<std::string>& ids,
                                               const std::vector<int>& asked, int n) const {
  const std::string traded = joined(ids, [](const std::string& id) { return id; });
  const std::string numbers = joined(asked, [](int m) { return std::to_string(m); });
  return core::now_str() + " -" + reqoper + "的响应随后到达," + book +
         "已载入,其中查询发出后有成交的合约" + traded + "的记录未载入,已重新查询(nRequestID:" +
         numbers + ")" + no_call_needed(*this) + ",nRequestID:" + std::to_string(n) + "\n";
}

std::string StartupLoad::loaded_after_all(const std::string& reqoper, int n) const {
  return core::now_str() + " -" + reqoper + "的响应随后到达," + book + "已载入" +
         no_call_needed(*this) + ",nRequestID:" + std::to_string(n) + "\n";
}

void Outbox::startup_query_failed(std::optional<int> /*n*/, const std::string& reqfuncname,
                                  const std::string& what, bool /*timed_out*/) {
  // A session that sends its start-up queries again decides for itself; here a step without
  // which the start-up cannot go on stalls it at once.
  const StartupLoad* step = startup_load(reqfuncname);
  if (step && step->stalls && continues_startup()) report_stalled_startup(*this, what);
}

}  // namespace velmora::korvane::trader::answers
