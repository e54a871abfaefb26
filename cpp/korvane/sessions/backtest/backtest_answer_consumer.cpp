// The backtest's query-answer consumer: the live one (kernel/answer_loop.h) over the backtest's
// books, its answers' results going where the backtest's outbox puts them. Nothing of the
// backtest's own posts answers; code that feeds it callbacks through to_dict does.
#include "korvane/kernel/trading_hosts.h"

#include <memory>
#include <optional>
#include <string>

#include "korvane/sessions/backtest/answer_outbox.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/process_exit.h"

namespace velmora::korvane::backtest {

namespace {

class BacktestAnswers final : public kernel::TradingAnswers {
 public:
  explicit BacktestAnswers(TraderBackTestApi& s) : TradingAnswers(s), s_(s) {}

  // Each record is told to the sender as it is handled, the failure line names no last answer,
  // and a combination request's reply is told as it came.
  kernel::AnswerRules rules() override {
    return {.failure_shows_last = false, .coalesce_notes = false, .comb_reply_not_last = false};
  }

  std::optional<core::NamedValues> request_on_road(std::optional<int> n) override {
    if (!n || s_.queries.on_road() != n) return std::nullopt;
    return s_.queries.request(n);
  }

  std::unique_ptr<trader::answers::Outbox> outbox(std::optional<int>) override {
    return std::make_unique<BacktestOutbox>(s_);
  }

  // A backtest holds no trading API to release.
  void refused_login() override { kernel::end_process(1); }

 private:
  TraderBackTestApi& s_;
};

}  // namespace

void TraderBackTestApi::checkrsp() {
  BacktestAnswers host(*this);
  kernel::consume_answers(host);
}

}  // namespace velmora::korvane::backtest
