// Thin wrappers over the session's CTP trader API object: one call each.
#include <mutex>

#include "korvane/sessions/requests/engine.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

void TraderApi::RegisterFront() {
  for (const auto& addr : TradeFrontAddr) CTradeApi->RegisterFront(addr.c_str());
}

void TraderApi::RegisterSpi() { CTradeApi->RegisterSpi(this); }

void TraderApi::SubscribePrivateTopic() {
  CTradeApi->SubscribePrivateTopic(static_cast<ctp::THOST_TE_RESUME_TYPE>(PrivateTopic));
}

void TraderApi::SubscribePublicTopic() {
  CTradeApi->SubscribePublicTopic(static_cast<ctp::THOST_TE_RESUME_TYPE>(PublicTopic));
}

void TraderApi::Init() { CTradeApi->Init(); }

// The API answers a Join after its release at once, so the shut-down's join
// never touches a stopped session.
void TraderApi::Join() { CTradeApi->Join(); }

std::string TraderApi::GetTradingDay() {
  const char* day = CTradeApi->GetTradingDay();
  return day ? day : "";
}

VELMORA_OPERATION(Requests, "_get_trading_day", [](TraderApi& s, requests::OpCall&) {
  return requests::reply(s.GetTradingDay());
});

std::optional<ctp::CThostFtdcFrontInfoField> TraderApi::GetFrontInfo() {
  ctp::CThostFtdcFrontInfoField info;
  CTradeApi->GetFrontInfo(&info);
  return info;
}

// Once released, the API takes no further request: api() gives nullptr and
// the senders refuse what they take.
void TraderApi::release_api() {
  {
    std::lock_guard lk(release_lock_);
    if (released_) return;
    released_ = true;
    CTradeApi->Release();
  }
  // No login follows: workers waiting for one end now, whichever route released the API; and no
  // order goes out, so the callers of those not yet on their way are answered now.
  login_bell.ring();
  requests_->outcomes.release_orders();
  wake_trade_waits();
}

}  // namespace velmora::korvane::trader
