/*
 * Builds queries: one form takes the request name and no_back flag, the other sets no_back and
 * adds the InstrumentID as a parameter.
 */
#include "korvane/trader/answers/outbox.h"

#include <utility>

namespace velmora::korvane::trader::answers {

Query query(std::string reqfuncname, bool no_back) {
  Query q;
  q.reqfuncname = std::move(reqfuncname);
  q.no_back = no_back;
  return q;
}

Query instrument_query(std::string reqfuncname, const std::string& InstrumentID) {
  Query q = query(std::move(reqfuncname), true);
  q.params.emplace_back("InstrumentID", InstrumentID);
  return q;
}

}  // namespace velmora::korvane::trader::answers
