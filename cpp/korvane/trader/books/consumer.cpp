#include "korvane/trader/books/consumer.h"

#include <nanobind/nanobind.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/record_py.h"
#include "core/repr.h"
#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/session/process_exit.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

namespace nb = nanobind;

namespace {

using Handler = void (*)(TraderApi&, Answer&);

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

Handler handler_of(std::string_view reqfunc) {
  for (const Route& r : kRoutes)
    if (r.reqfunc == reqfunc) return r.handler;
  return nullptr;
}

bool is_login_chain(std::string_view reqfunc) {
  return reqfunc == "OnRspAuthenticate" || reqfunc == "OnRspUserLogin";
}

// The parameters of an answer for its log line: the request dict when the
// answer belongs to the query on the road, else the whole message; as JSON
// (json.dumps with non-ASCII kept as it is) or as Python writes the dict.
std::string parameter_text(TraderApi& api, const Answer& a, bool json) {
  if (local_req(api, a.nRequestID)) {
    if (std::optional<Request> kw = api.ReqID.copy(*a.nRequestID)) {
      core::NamedValues d = kw->dict();
      return json ? core::json_value(d, false) : core::repr_value(d);
    }
  }
  return json ? core::to_json(a.msg, false) : core::repr(a.msg);
}

std::string request_number(const std::optional<int>& n) {
  return n ? std::to_string(*n) : std::string("None");
}

void log_refused(TraderApi& api, const Answer& a, const RspInfo& info) {
  std::string params = parameter_text(api, a, true);
  api.log(core::now_str() + " -" + a.msg.reqfunc + a.reqoper + "失败,错误信息:" + info.ErrorMsg +
          ",nRequestID:" + request_number(a.nRequestID) +
          ",bIsLast:" + (a.bIsLast ? "True" : "False") + ",参数:" + params + "\n");
}

void log_empty(TraderApi& api, const Answer& a) {
  std::string params = parameter_text(api, a, false);
  api.log(core::now_str() + " -" + a.reqoper + "失败,数据为空,当前无数据或可能有未知原因错误,参数:" +
              params + "\n",
          api.is_login_);
}

// The start-up answers whose refusal stops the loading short of login.
bool stalls_startup(std::string_view reqfunc) {
  return reqfunc == "OnRspSettlementInfoConfirm" || reqfunc == "OnRspQryInvestorPositionDetail" ||
         reqfunc == "OnRspQryTradingAccount";
}

void handle(TraderApi& api, const CallbackMessage& msg, const BookFiles& files) {
  Answer a{msg, files, std::nullopt, false, {}, std::nullopt};
  a.nRequestID = msg.nRequestID;
  a.bIsLast = msg.bIsLast.value_or(false);
  if (const std::string* oper = msg.kw.text("reqoper")) a.reqoper = *oper;
  if (const RspInfo* info = msg.pRspInfo.as<RspInfo>()) a.note_info = *info;

  // An answer is refused when, and only when, the broker's information
  // carries a non-zero ErrorID.
  if (a.note_info && a.note_info->ErrorID != 0) {
    log_refused(api, a, *a.note_info);
    if (is_login_chain(msg.reqfunc)) {
      api.Release();
      end_process(1);
      return;
    }
    if (msg.reqfunc == "OnRspCombActionInsert") {
      api.log(core::now_str() + " -申请组合失败," + msg.rsp.repr() + "\n", false);
    }
    if (stalls_startup(msg.reqfunc) && !api.is_login_ && a.bIsLast)
      report_stalled_startup(api, a.reqoper + "失败," + a.note_info->ErrorMsg);
  } else {
    if (!msg.rsp && a.bIsLast) {
      log_empty(api, a);
      // An empty authentication or login answer is no refusal (it carries no
      // ErrorID): the query sender must not end the process on it.
      if (!is_login_chain(msg.reqfunc)) {
        RspInfo empty;
        empty.ErrorID = 1;
        empty.ErrorMsg = "数据为空";
        a.note_info = empty;
      }
    }
    if (Handler h = handler_of(msg.reqfunc)) {
      // What the handler queues belongs to the start-up chain of the answered request, if any.
      RequestPtr answered = registered(api, a.nRequestID);
      ChainOf chain(answered ? answered->connection : 0);
      h(api, a);
    }
  }
  post_note(api, a.nRequestID, msg.bIsLast, a.note_info);
}

}  // namespace

void checkrsp(TraderApi& api) {
  const BookFiles files(api.logfile_);
  for (;;) {
    Item item = api.sendOnRspqueue->chan().get();
    if (is_text(item, "exception")) return;
    auto msg = std::dynamic_pointer_cast<const CallbackMessage>(item.native());
    if (!msg) throw std::runtime_error("查询响应队列收到非回调消息:" + item_text(item));
    handle(api, *msg, files);
  }
}

}  // namespace velmora::korvane::trader::books
