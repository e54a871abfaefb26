// The answer handlers' position refreshes, as the live session runs them. The answer consumer
// refreshes with the rates it has (block false: it cannot wait for rate answers that it is the
// one to deliver), and a record that cannot be computed is logged without ending the consumer.
#include <exception>
#include <string>

#include "korvane/sessions/live/position_cache.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

void position_failure(TraderApi& api, const std::string& id, const std::exception& e) {
  api.log(answers::position_failure_line(id, e));
}

}  // namespace

void SessionOutbox::refresh_position(const std::string& id) {
  try {
    get_position(api_, id, false, true);
  } catch (const std::exception& e) {
    position_failure(api_, id, e);
  }
}

void SessionOutbox::refresh_positions() {
  get_positions(api_, false, true, [this](const std::string& id, const std::exception& e) {
    position_failure(api_, id, e);
  });
}

}  // namespace velmora::korvane::trader
