// Numbering, registering and queueing of a query for the query sender. The
// connection callback queues the authentication through it; the request engine
// adds the other requests.
#include <memory>
#include <stdexcept>
#include <utility>

#include <nanobind/stl/string.h>

#include "core/record_py.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;

namespace {

// The queued entry as Python sees it: (request name, CTP record, label, request dict).
template <class R>
class QueuedMessage final : public linkwell::NativeMessage {
 public:
  QueuedMessage(QueuedRequest q, R field) : q_(std::move(q)), field_(std::move(field)) {}
  const QueuedRequest& request() const { return q_; }
  nb::object to_python() const override {
    return nb::make_tuple(q_.kw->reqfuncname, core::to_dict(field_), q_.reqoper,
                          q_.kw->to_python());
  }

 private:
  QueuedRequest q_;
  R field_;
};

}  // namespace

nb::dict Request::to_python() const {
  nb::dict d;
  d["reqfuncname"] = reqfuncname;
  d["reqfunc"] = reqfunc;
  if (product) d["product"] = *product;
  for (const auto& [k, v] : params.items) d[k.c_str()] = trader::to_python(v);
  d["nRequestID"] = nRequestID;
  d["FrontID"] = FrontID;
  d["SessionID"] = SessionID;
  if (on_road) d["on_road"] = *on_road;
  return d;
}

void TraderApi::sendreq(const std::string& reqfuncname, const RequestPtr& kw) {
  if (reqfuncname != "ReqAuthenticate")
    throw std::invalid_argument("no request named " + reqfuncname);
  kw->reqfuncname = reqfuncname;
  kw->reqfunc = "ReqQry";
  kw->product = "";
  kw->nRequestID = ++nRequestID_;
  ReqID.add(kw);
  kw->FrontID = FrontID_;
  kw->SessionID = SessionID_;

  ctp::CThostFtdcReqAuthenticateField field;
  field.BrokerID = BrokerID_;
  field.UserID = UserID_;
  field.AppID = AppID_;
  field.AuthCode = AuthCode_;
  QueuedRequest q;
  q.reqoper = "请求身份认证";
  q.kw = kw;
  q.send = [field](ctp::CThostFtdcTraderApi& api, int n) mutable {
    return api.ReqAuthenticate(&field, n);
  };
  sendReqQryqueue->put_native(
      std::make_shared<const QueuedMessage<ctp::CThostFtdcReqAuthenticateField>>(std::move(q),
                                                                                 field));
}

}  // namespace velmora::korvane::trader
