// The backtest's request dispatcher: serves the strategy's request channel one item at a time,
// orders included. A subscription goes on to the market-data side whole; an unsubscription goes
// on for the ids that are quoted and not held, and their quotes are forgotten; neither is
// answered. A request runs the operation its name names in the backtest's table and is answered
// on "ans_queue"; a name the table does not hold gets no answer. A request that fails (a missing
// key, an operation that raises) is answered with the text of the logged message, and the
// dispatcher goes on with the next item; so does a failing take from the channel, logged once,
// until the backtest closes or is ended. Ended, it hands the channel over to be answered for a
// while (kernel/after_end.h).
#include <nanobind/nanobind.h>

#include <memory>
#include <string>

#include "korvane/sessions/backtest/backtest_operations.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/after_end.h"
#include "korvane/kernel/login_wait.h"
#include "korvane/kernel/serve_channel.h"
#include "korvane/kernel/unsubscription.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

class Requests final : public kernel::ChannelHost {
 public:
  explicit Requests(TraderBackTestApi& s) : s_(s) {}

  bool wait_login() override {
    return s_.login_bell.wait(s_.is_login, [this] { return s_.closing(); });
  }

  std::optional<kernel::OpResult> serve(kernel::RequestItem& item, nb::handle dict) override {
    if (item.Subscribe) {
      nb::object chan = s_.Subscribequeue.get();
      if (!chan.is_none()) chan.attr("put")(dict);
      return std::nullopt;
    }
    if (item.UnSubscribe) {
      nb::object chan = s_.Subscribequeue.get();
      if (chan.is_none()) return std::nullopt;
      kernel::pass_unsubscription(s_.ledger, chan, kernel::subscription_ids(item.UnSubscribe.ptr()),
                                [this](const std::string& id) {
                                  forget_quote(s_.ledger, s_.moments, id);
                                  s_.ledger.DepthMarketData.erase(id);
                                });
      return std::nullopt;
    }
    return operations().serve(s_, kernel::Channel::Requests, item, dict);
  }

  void answer(const linkwell::NativePtr& payload) override {
    s_.delivery.ReqBack(payload, kernel::Payload::Answer);
  }

  void log(const std::string& line) override { s_.log(line); }
  void log_soon(const std::string& line) override { s_.log_soon(line); }

  // A failing take is logged and the channel read again, so that the replay is never left
  // waiting for requests nobody serves; once the backtest is ended, it is read no more.
  kernel::GetFailed after_failed_get() override { return s_.after_failed_get(); }

 private:
  TraderBackTestApi& s_;
};

}  // namespace

void TraderBackTestApi::ReqOperation() {
  {
    // Without a request channel there is nothing to serve.
    nb::gil_scoped_acquire gil;
    if (Reqqueue.get().is_none()) return;
  }
  auto requests = std::make_shared<Requests>(*this);
  kernel::serve_channel(*requests, Reqqueue);
  // Ended by end_backtest, its books closed first: a strategy still handling its quote may put an
  // order now and wait for its answer, which is the end's refusal. The channel is answered a
  // while longer; a session that closes answers nothing more.
  if (!save_ended_ || closing()) return;
  nb::gil_scoped_acquire gil;
  if (keep_alive) kernel::answer_after_end(std::move(requests), Reqqueue, keep_alive.get());
}

}  // namespace velmora::korvane::backtest
