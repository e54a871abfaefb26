/*
 * Plain builders without session state: the query ones only fill in a Query, which the caller must
 * still queue.
 */
#include "korvane/rules/answers/outbox.h"

#include <utility>

#include "core/text.h"
#include "korvane/rules/accounting/position_terms.h"

namespace velmora::korvane::trader::answers {

Query query(std::string reqfuncname, bool no_back) {
  Query q;
  q.reqfuncname = std::move(reqfuncname);
  q.no_back = no_back;
  return q;
}

std::string position_failure_line(const std::string& id, const std::exception& e) {
  // The pointer form of the cast gives null for another exception type instead of throwing, so
  // such a failure is logged with its what() text alone.
  const bool unknown = dynamic_cast<const accounting::UnknownInstrument*>(&e) != nullptr;
  return core::now_str() + " -持仓计算失败:" + id + "," +
         (unknown ? std::string("合约不在合约表中:") : std::string()) + e.what() + "\n";
}

Query instrument_query(std::string reqfuncname, const std::string& InstrumentID) {
  // The true sets the no_back field, so params holds InstrumentID alone.
  Query q = query(std::move(reqfuncname), true);
  q.params.emplace_back("InstrumentID", InstrumentID);
  return q;
}

}  // namespace velmora::korvane::trader::answers
