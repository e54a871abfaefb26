// Authentication, login and settlement confirmation on the trading front;
// login and subscriptions on the market-data front.
#include <algorithm>

#include "ctp/constants.h"
#include "ctp/paper/errors.h"
#include "ctp/paper/exchange.h"
#include "ctp/paper/replies.h"
#include "ctp/paper/request_begin.h"

namespace velmora::ctp::paper {

// Reading a refusal uses it up: with times at 2 the next two requests get r.info and the third
// gets nullopt, which the callers turn into ok(). They call this before their own checks, so a
// request that would have failed anyway still spends one.
std::optional<CThostFtdcRspInfoField> Exchange::take_refusal(Refusal& r) {
  if (r.times <= 0) return std::nullopt;
  --r.times;
  return r.info;
}

// What both fronts answer to a login, before the session's own numbers.
CThostFtdcRspUserLoginField Exchange::login_answer(const CThostFtdcReqUserLoginField& req) const {
  CThostFtdcRspUserLoginField out;
  out.BrokerID = req.BrokerID;
  out.UserID = req.UserID;
  out.TradingDay = trading_day_;
  out.LoginTime = now();
  out.SystemName = "velmora paper exchange";
  out.FrontID = settings_.FrontID;
  return out;
}

int Exchange::ReqAuthenticate(int conn, const CThostFtdcReqAuthenticateField& req,
                              int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqAuthenticate");
  CThostFtdcRspAuthenticateField out;
  out.BrokerID = req.BrokerID;
  out.UserID = req.UserID;
  out.AppID = req.AppID;
  out.UserProductInfo = req.UserProductInfo;
  out.AppType = '1';
  auto it = accounts_.find(req.UserID);
  CThostFtdcRspInfoField info = take_refusal(refuse_auth_).value_or(ok());
  // A refusal already taken keeps its own error, as the account is compared only while ErrorID is
  // 0. An empty AppID or AuthCode in the account accepts whatever the client sends. An unknown
  // UserID passes here and is turned down in ReqUserLogin.
  if (info.ErrorID == 0 && it != accounts_.end() &&
      ((!it->second.AppID.empty() && it->second.AppID != req.AppID) ||
       (!it->second.AuthCode.empty() && it->second.AuthCode != req.AuthCode))) {
    info = err_not_authenticated();
  }
  // Overwritten by each attempt, so a failed second authentication undoes an earlier good one for
  // the next login; logged_in is left as it was.
  s->authenticated = info.ErrorID == 0;
  replies.push_back(rsp(&Spi::OnRspAuthenticate, std::optional(out), std::optional(info),
                        nRequestID, true));
  send(conn, "ReqAuthenticate", replies);
  return 0;
}

int Exchange::ReqUserLogin(int conn, const CThostFtdcReqUserLoginField& req, int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqUserLogin");
  auto it = accounts_.find(req.UserID);
  CThostFtdcRspInfoField info = take_refusal(refuse_trader_login_).value_or(ok());
  // A taken refusal wins over missing authentication, which wins over wrong credentials. Unknown
  // user, wrong broker and wrong password share one error, and the end() test must stay first
  // because the other two read through the iterator.
  if (info.ErrorID == 0 && !s->authenticated) {
    info = err_not_authenticated();
  } else if (info.ErrorID == 0 &&
             (it == accounts_.end() || it->second.BrokerID != req.BrokerID ||
              it->second.Password != req.Password)) {
    info = err_bad_login();
  }
  CThostFtdcRspUserLoginField out = login_answer(req);
  if (info.ErrorID == 0) {
    Account& a = it->second;
    s->logged_in = true;
    s->BrokerID = a.BrokerID;
    // VELMORA_REQUIRE_LOGIN looks the account up with accounts_.at(s->UserID), which throws on an
    // unknown key, so logged_in must not be set without this.
    s->UserID = a.UserID;
    // MdReqUserLogin draws from the same counter, so trading and market-data logins get different
    // numbers: from 4, this login takes 5 and the next one on either front 6.
    s->SessionID = ++next_session_;
    s->private_mode = s->client->private_topic;
    out.SessionID = s->SessionID;
    out.MaxOrderRef = std::to_string(a.max_order_ref);
    out.SHFETime = out.DCETime = out.CZCETime = out.FFEXTime = out.INETime = out.GFEXTime = now();
    // Set before the answer is sent, so the client already has the day when OnRspUserLogin runs.
    s->client->set_trading_day(trading_day_);
  }
  replies.push_back(
      rsp(&Spi::OnRspUserLogin, std::optional(out), std::optional(info), nRequestID, true));
  send(conn, "ReqUserLogin", replies);
  // Comes after the send so that the login answer goes out ahead of whatever is replayed. The
  // iterator is valid here because a missing account was given err_bad_login above.
  if (info.ErrorID == 0) replay_flow(conn, *s, it->second);
  return 0;
}

int Exchange::ReqQrySettlementInfo(int conn, const CThostFtdcQrySettlementInfoField& req,
                                   int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqQrySettlementInfo");
  (void)req;
  // Both branches queue one callback without a record and with bIsLast true. After a login the
  // info pointer is null as well, so a client has to read null record and null info as an empty
  // result, not as a failure.
  if (!s->logged_in) {
    replies.push_back(rsp<Spi, CThostFtdcSettlementInfoField>(
        &Spi::OnRspQrySettlementInfo, std::nullopt, err_not_logged_in(), nRequestID, true));
  } else {
    // A paper account has no statement of a previous day.
    answer_all<Spi, CThostFtdcSettlementInfoField>(replies, &Spi::OnRspQrySettlementInfo, {},
                                                   nRequestID);
  }
  send(conn, "ReqQrySettlementInfo", replies);
  return 0;
}

int Exchange::ReqSettlementInfoConfirm(int conn, const CThostFtdcSettlementInfoConfirmField& req,
                                       int nRequestID) {
  VELMORA_BEGIN_REQUEST("ReqSettlementInfoConfirm");
  // The answer echoes the request, and only a logged-in session gets the date, time and number
  // filled in. Neither the session nor the account is changed, so confirming twice gives the same
  // kind of answer again.
  CThostFtdcSettlementInfoConfirmField out = req;
  std::optional<CThostFtdcRspInfoField> info = ok();
  if (!s->logged_in) {
    info = err_not_logged_in();
  } else {
    out.ConfirmDate = trading_day_;
    out.ConfirmTime = now();
    out.SettlementID = 1;
  }
  replies.push_back(rsp(&Spi::OnRspSettlementInfoConfirm, std::optional(out), info, nRequestID,
                        true));
  send(conn, "ReqSettlementInfoConfirm", replies);
  return 0;
}

// ---- market data ------------------------------------------------------------

int Exchange::MdReqUserLogin(int conn, const CThostFtdcReqUserLoginField& req, int nRequestID) {
  // The steps of VELMORA_BEGIN_REQUEST written out, since that macro looks up a trader session.
  // Neither account nor password is compared on this front: a login succeeds unless a refusal is
  // pending.
  std::lock_guard lock(mu_);
  auto it = md_sessions_.find(conn);
  if (it == md_sessions_.end()) return -1;
  if (auto code = forced_return_code("MdReqUserLogin")) return *code;
  MdSession& s = it->second;
  CThostFtdcRspInfoField info = take_refusal(refuse_md_login_).value_or(ok());
  CThostFtdcRspUserLoginField out = login_answer(req);
  if (info.ErrorID == 0) {
    s.logged_in = true;
    out.SessionID = ++next_session_;
    s.client->set_trading_day(trading_day_);
  }
  s.client->deliver(conn, rsp(&CThostFtdcMdSpi::OnRspUserLogin, std::optional(out),
                              std::optional(info), nRequestID, true));
  return 0;
}

namespace {

// A subscription is answered per instrument, then the instrument's latest
// tick follows, as a front does.
template <class Sessions, class Quotes>
int answer_subscription(Sessions& sessions, const Quotes& quotes, int conn,
                        const std::vector<std::string>& ids, bool subscribe) {
  auto it = sessions.find(conn);
  if (it == sessions.end()) return -1;
  auto& s = it->second;
  auto method =
      subscribe ? &CThostFtdcMdSpi::OnRspSubMarketData : &CThostFtdcMdSpi::OnRspUnSubMarketData;
  // All answers go out before the first tick: for two ids the client gets answer, answer with
  // bIsLast, tick, tick. An empty list produces no callback at all and still returns 0. The
  // request number is 0 because the call carries none.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    CThostFtdcSpecificInstrumentField rec;
    rec.InstrumentID = ids[i];
    CThostFtdcRspInfoField info = s.logged_in ? rsp_info(0, "CTP:No Error") : err_not_logged_in();
    s.client->deliver(conn, rsp(method, std::optional(rec), std::optional(info), 0,
                                i + 1 == ids.size()));
  }
  // Without a login each id has been answered with the error by now, and the subscriptions stay
  // untouched.
  if (!s.logged_in) return 0;
  for (const auto& id : ids) {
    if (!subscribe) {
      s.subscribed.erase(id);
      continue;
    }
    s.subscribed.insert(id);
    // An id without a quote stays subscribed and simply gets no tick now; nothing here checks that
    // the instrument exists. An id listed twice is answered twice and gets its tick twice.
    auto q = quotes.find(id);
    if (q != quotes.end())
      s.client->deliver(conn, rtn(&CThostFtdcMdSpi::OnRtnDepthMarketData, q->second));
  }
  return 0;
}

}  // namespace

int Exchange::SubscribeMarketData(int conn, const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  // Tested before the connection is looked up, unlike in MdReqUserLogin, so a forced code is
  // returned even for a connection that has no session.
  if (auto code = forced_return_code("SubscribeMarketData")) return *code;
  return answer_subscription(md_sessions_, quotes_, conn, ids, true);
}

int Exchange::UnSubscribeMarketData(int conn, const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  if (auto code = forced_return_code("UnSubscribeMarketData")) return *code;
  return answer_subscription(md_sessions_, quotes_, conn, ids, false);
}

}  // namespace velmora::ctp::paper
