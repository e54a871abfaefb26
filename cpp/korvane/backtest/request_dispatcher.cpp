// The backtest's request dispatcher: serves the strategy's request channel one item at a time,
// orders included. A subscription goes on to the market-data side whole; an unsubscription goes
// on for the ids that are quoted and not held, and their quotes are forgotten; neither is
// answered. A request runs the operation its name names in the backtest's table and is answered
// on "ans_queue"; a name the table does not hold gets no answer. A request that fails (a missing
// key, an operation that raises) is answered with the text of the logged message, and the
// dispatcher goes on with the next item; so does a failing take from the channel, logged.
#include <nanobind/nanobind.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/settings.h"
#include "core/text.h"

#include "korvane/backtest/operations.h"
#include "korvane/backtest/trader_backtest_api.h"
#include "korvane/desk/login_wait.h"
#include "korvane/desk/serve_channel.h"
#include "korvane/desk/unsubscription.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

class Requests final : public desk::ChannelHost {
 public:
  explicit Requests(TraderBackTestApi& s) : s_(s) {}

  bool wait_login() override {
    return s_.login_bell.wait(s_.is_login, [this] { return s_.closing(); });
  }

  std::optional<desk::OpResult> serve(desk::RequestItem& item, nb::handle dict) override {
    if (item.Subscribe) {
      nb::object chan = s_.Subscribequeue.get();
      if (!chan.is_none()) chan.attr("put")(dict);
      return std::nullopt;
    }
    if (item.UnSubscribe) {
      nb::object chan = s_.Subscribequeue.get();
      if (chan.is_none()) return std::nullopt;
      desk::pass_unsubscription(s_.ledger, chan, desk::subscription_ids(item.UnSubscribe.ptr()),
                                [this](const std::string& id) {
                                  forget_quote(s_.ledger, s_.moments, id);
                                  s_.ledger.DepthMarketData.erase(id);
                                });
      return std::nullopt;
    }
    return operations().serve(s_, desk::Channel::Requests, item, dict);
  }

  void answer(const linkwell::NativePtr& payload) override {
    s_.delivery.ReqBack(payload, desk::Payload::Answer);
  }

  void log(const std::string& line) override { s_.log(line); }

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
  Requests requests(*this);
  // serve_channel returns on the stop item and throws only when taking an item fails: the
  // failure is logged and the next item taken, so that the replay is never left waiting for
  // requests nobody serves.
  for (;;) {
    try {
      desk::serve_channel(requests, Reqqueue);
      return;
    } catch (const std::exception& e) {
      if (closing()) return;
      log(core::now_str() + " -请求通道读取失败:" + e.what() + "\n");
    }
    // A channel that fails every time is not read in a busy loop.
    std::this_thread::sleep_for(std::chrono::duration<double>(core::settings().failed_take_pause));
  }
}

}  // namespace velmora::korvane::backtest
