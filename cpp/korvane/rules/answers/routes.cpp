// Which handler applies the answers of which callback.
#include "korvane/rules/answers/answer.h"

namespace velmora::korvane::trader::answers {

namespace {

struct Route {
  std::string_view reqfunc;
  Handler handler;
};

constexpr Route kRoutes[] = {
    {"OnRspAuthenticate", &on_authenticate},
    {"OnRspUserLogin", &on_user_login},
    {"OnRspQrySettlementInfo", &on_settlement_info},
    {"OnRspSettlementInfoConfirm", &on_settlement_confirm},
    {"OnRspQryInstrument", &on_instrument},
    {"OnRspQryClassifiedInstrument", &on_classified_instrument},
    {"OnRspQryTradingAccount", &on_trading_account},
    {"OnRspQryInvestorPositionDetail", &on_position_detail},
    {"OnRspQryInvestorPosition", &on_investor_position},
    {"OnRspQryInvestorPositionCombineDetail", &on_combine_detail},
    {"OnRspQryDepthMarketData", &on_depth_market_data},
    {"OnRspQryOrder", &on_order},
    {"OnRspQryTrade", &on_trade},
    {"OnRspQryInstrumentMarginRate", &on_margin_rate},
    {"OnRspQryInstrumentCommissionRate", &on_commission_rate},
    {"OnRspQryOptionInstrTradeCost", &on_option_trade_cost},
    {"OnRspQryOptionInstrCommRate", &on_option_comm_rate},
    {"OnRspQryCombLeg", &on_comb_leg},
    // Broker trading parameters change no book; combination answers and
    // OnRspError have no handler: only the note follows.
};

}  // namespace

Handler handler_of(std::string_view reqfunc) {
  for (const Route& r : kRoutes)
    if (r.reqfunc == reqfunc) return r.handler;
  return nullptr;
}

}  // namespace velmora::korvane::trader::answers
