#include "korvane/sessions/live/live_answer_consumer.h"

#include <memory>
#include <optional>
#include <string>

#include "korvane/kernel/trading_hosts.h"
#include "korvane/kernel/process_exit.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

class SessionAnswers final : public kernel::TradingAnswers {
 public:
  explicit SessionAnswers(TraderApi& api) : TradingAnswers(api), api_(api) {}

  std::optional<core::NamedValues> request_on_road(std::optional<int> n) override {
    if (!n || !local_req(api_, *n)) return std::nullopt;
    std::optional<Request> kw = api_.ReqID.copy(*n);
    if (!kw) return std::nullopt;
    return kw->dict();
  }

  std::unique_ptr<answers::Outbox> outbox(std::optional<int> n) override {
    // What a handler queues belongs to the start-up chain of the answered request, if any; the
    // answer itself to the connection the request was sent on.
    RequestPtr answered = n ? api_.ReqID.find(*n) : nullptr;
    if (answered)
      return std::make_unique<SessionOutbox>(api_, answered->connection, api_.ReqID.sent_on(*n));
    // A start-up query that the registry has let go since: the record of those keeps it.
    if (std::optional<TraderApi::StartupQuery> q = n ? api_.startup_query(*n) : std::nullopt)
      return std::make_unique<SessionOutbox>(api_, q->connection, q->sent_on);
    return std::make_unique<SessionOutbox>(api_, 0);
  }

  void refused_login() override {
    api_.release_session();
    kernel::end_process(1);
  }

 private:
  TraderApi& api_;
};

}  // namespace

void checkrsp(TraderApi& api) {
  SessionAnswers host(api);
  kernel::consume_answers(host);
}

}  // namespace velmora::korvane::trader
