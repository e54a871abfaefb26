#include "korvane/trader/session/trade_return_consumer.h"

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "korvane/desk/callback_message.h"
#include "korvane/trader/session/live_rates.h"
#include "korvane/trader/session/money_operations.h"
#include "korvane/trader/session/order_return_consumer.h"
#include "korvane/trader/session/position_cache.h"
#include "korvane/trader/session/position_compute.h"
#include "korvane/trader/session/rate_lookups.h"
#include "korvane/trader/session/session_outbox.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace {

// What the trade-return processing asks of the live session. Rates may be asked of the front
// (block true): the processing calls those without data_lock.
class SessionTradeDesk final : public fills::TradeDesk {
 public:
  explicit SessionTradeDesk(TraderApi& s) : s_(s) {}

  void log(const std::string& text, bool print) override { s_.log(text, print); }
  void push(answers::Event e) override { SessionOutbox(s_, 0).push_event(std::move(e)); }
  void query(const std::string& reqfuncname, const std::string& InstrumentID) override {
    quiet_query(s_, reqfuncname, InstrumentID.empty() ? nullptr : &InstrumentID);
  }
  // The save thread's "trade" signal writes the trade, detail and combination-detail files.
  void save_trades() override { put_text(s_.save_data_queue, "trade"); }
  std::string front_session() override { return SessionOutbox(s_, 0).front_session(); }
  std::string next_com_trade_id() override { return std::to_string(++s_.ComTradeID); }

  accounting::PositionTerms position_rates(const std::string& InstrumentID) override {
    try {
      return position_terms_of(s_, InstrumentID, true);
    } catch (const std::exception& e) {
      // The booking notes the trades it cannot value; the rates are only missing here.
      s_.log(
          core::now_str() + " -成交合约" + InstrumentID + "的持仓费率无法取得:" + e.what() + "\n",
          false);
      return {};
    }
  }
  ledger::PositionRecord fresh_position(const std::string& InstrumentID) override {
    return get_position(s_, InstrumentID, true, true);
  }
  double option_margin(const ledger::TradeRecord& t) override {
    TradeCostQuery q;
    q.InputPrice = t.Price;
    if (t.HedgeFlag != '\0') q.HedgeFlag = std::string(1, t.HedgeFlag);
    return get_option_magin(s_, t.InstrumentID, q, true).value_or(0.0);
  }
  ledger::MarginRates cached_margin(const std::string& InstrumentID) override {
    return LiveRates(s_, false).margin(InstrumentID);
  }
  accounting::FillCharges charges(const std::vector<ledger::TradeRecord>& trades) override {
    accounting::FillCharges c;
    c.FrozenMargin = get_frozen_margin(s_, "", true);
    c.FrozenCommission = get_frozen_commission(s_, "", true);
    c.CurrMargin = get_pos_margin(s_);
    // Each trade by its own key: both sides of a trade with oneself carry one TradeID.
    for (const ledger::TradeRecord& t : trades)
      c.commission += get_trade_commission(s_, {t.InstrumentID, "", t.trade_id}, true);
    return c;
  }
  double order_wait() override { return core::settings().order_of_trade_wait; }
  double order_poll() override { return core::settings().order_of_trade_poll; }
  std::uint64_t orders_booked() override {
    std::lock_guard lk(s_.orders_booked_lock);
    return s_.orders_booked;
  }
  void await_order(std::uint64_t seen, double seconds) override {
    std::unique_lock lk(s_.orders_booked_lock);
    s_.order_booked.wait_for(lk, std::chrono::duration<double>(seconds),
                             [&] { return s_.orders_booked != seen; });
  }
  // A lost front empties the order book: the trade is parked rather than waited for.
  bool stopping() override { return s_.released() || s_.closing() || !s_.is_login; }

 private:
  TraderApi& s_;
};

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

TradeConsumer::TradeConsumer(TraderApi& s)
    : s_(s), desk_(std::make_unique<SessionTradeDesk>(s)), returns_(s.ledger, *desk_) {}

TradeConsumer::~TradeConsumer() = default;

void TradeConsumer::handle(Item& item) {
  const double receipt = now_seconds();
  auto msg = std::dynamic_pointer_cast<const CallbackMessage>(item.native());
  if (!msg) {
    s_.log(core::now_str() + " -成交回报队列收到非回调消息,已忽略:" + item_text(item) + "\n");
    return;
  }
  const auto* rtn = msg->rsp.as<ctp::CThostFtdcTradeField>();
  if (!rtn) {
    s_.log(core::now_str() + " -成交回报队列收到非成交记录,已忽略:" + msg->rsp.repr() + "\n");
    return;
  }
  try {
    drop_reflected();
    ledger::TradeRecord t;
    static_cast<ctp::CThostFtdcTradeField&>(t) = *rtn;
    // A return counted before the last detail answer is in the details that answer loaded.
    if (msg->seq < s_.details_seq) return returns_.take_reflected(std::move(t));
    returns_.take(std::move(t), receipt, msg->seq);
  } catch (const std::exception& e) {
    s_.log(core::now_str() + " -成交回报处理出错,已跳过:" + e.what() + ",回报:" + msg->rsp.repr() +
           "\n");
  }
}

bool TradeConsumer::retry() {
  try {
    drop_reflected();
    return returns_.retry_parked();
  } catch (const std::exception& e) {
    s_.log(core::now_str() + " -暂存成交回报记账出错:" + std::string(e.what()) + "\n");
    return returns_.parked() > 0;
  }
}

void TradeConsumer::drop_reflected() { returns_.forget_parked(s_.details_seq); }

}  // namespace velmora::korvane::trader
