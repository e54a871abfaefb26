/*
 * Copies positions while holding the ledger's lock, so the returned event owns its records and can
 * be pushed after the lock is released.
 */
#include "korvane/rules/answers/events.h"

#include <mutex>

namespace velmora::korvane::trader::answers {

std::optional<Event> position_event(const ledger::Ledger& books,
                                    const std::vector<std::string>* ids) {
  ledger::PositionBook copy;
  std::lock_guard lk(books.data_lock);
  if (books.Position.empty()) return std::nullopt;
  if (!ids) return PositionsEvent{books.Position};
  for (const std::string& id : *ids)
    if (const ledger::PositionRecord* p = books.Position.find(id)) copy.set(id, *p);
  // Reached with no match or an empty id list, which yields no event, whereas a null list took the
  // whole book above.
  if (copy.empty()) return std::nullopt;
  return PositionsEvent{std::move(copy)};
}

}  // namespace velmora::korvane::trader::answers
