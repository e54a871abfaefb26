/*
 * Claims and frees places in a shared set of query texts, under its mutex.
 */
#include "korvane/sessions/requests/quiet_queries.h"

#include <utility>

namespace velmora::korvane::trader::requests {

void QuietClaim::end() {
  std::lock_guard lk(queued_->m);
  // The destructor calls this again: a second erase could drop a newer identical claim.
  if (ended_) return;
  ended_ = true;
  queued_->asked.erase(asked_);
}

std::shared_ptr<QuietClaim> QuietQueries::claim(std::string asked) {
  std::lock_guard lk(queued_->m);
  if (!queued_->asked.insert(asked).second) return nullptr;
  return std::make_shared<QuietClaim>(queued_, std::move(asked));
}

}  // namespace velmora::korvane::trader::requests
