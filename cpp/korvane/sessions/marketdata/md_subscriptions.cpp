// Subscriptions: the worker that serves the trading side's requests, the
// direct operations, and the front's answers. The worker and the login answer
// queue batches of at most 200 ids; the request sender (md_sender.cpp) sends
// them.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/repr.h"
#include "core/text.h"
#include "korvane/kernel/answer_note.h"
#include "korvane/kernel/login_wait.h"
#include "korvane/kernel/python_calls.h"
#include "korvane/kernel/return_code.h"
#include "korvane/kernel/serve_channel.h"
#include "korvane/kernel/subscribe_message.h"
#include "korvane/kernel/user_channel.h"
#include "korvane/kernel/user_get.h"
#include "korvane/sessions/marketdata/md_api.h"

namespace velmora::korvane::marketdata {

namespace nb = nanobind;

namespace {

// One request of the subscription channel, read into C++.
struct SubscriptionRequest {
  enum Kind { stop, subscribe, unsubscribe, ignored } kind = ignored;
  std::vector<std::string> ids;
  std::shared_ptr<const linkwell::PyRef> ReqID;
  std::string ReqID_text;
  // The log lines of the ids left out: they are not text, or hold a NUL.
  std::vector<std::string> left_out;
};

// Why an id is left out of a request: it names no instrument, or the front would be asked for
// the text before its NUL, another instrument than the one booked.
constexpr const char* kNotText = " -订阅合约代码不是文本,已跳过:";
constexpr const char* kHoldsNul = " -订阅合约代码含空字符,已跳过:";

bool holds_nul(const std::string& id) { return id.find('\0') != std::string::npos; }

// The log line of an id left out, with the id and the request as Python shows them.
std::string left_out_line(const char* why, const std::string& id, const std::string& request) {
  return core::now_str() + why + id + ",参数:" + request + "\n";
}

// An id left out of a request read from the channel, and why.
struct LeftOut {
  nb::object id;
  const char* why;
};

// An id as text: its str(); raises what str() raises, or that the text cannot be encoded.
std::string id_text(nb::handle id) {
  nb::str text = nb::str(id);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!data) throw nb::python_error();
  return std::string(data, static_cast<std::size_t>(size));
}

// The ids of a Subscribe or UnSubscribe value: a list (or tuple, set) of ids,
// or one id, which becomes a one-element list in the requester's dict. An id
// that is not text (None, bytes, a number) or holds a NUL is left out, shown in
// left_out, and the others are served. GIL held.
std::vector<std::string> ids_of(nb::dict request, const char* key, std::vector<LeftOut>& left_out) {
  nb::object v = request[key];
  std::vector<std::string> ids;
  if (!nb::isinstance<nb::list>(v) && !nb::isinstance<nb::tuple>(v) &&
      !nb::isinstance<nb::set>(v)) {
    nb::list one;
    one.append(v);
    request[key] = one;
    v = one;
  }
  for (nb::handle id : v) {
    if (!nb::isinstance<nb::str>(id)) {
      left_out.push_back({nb::borrow(id), kNotText});
      continue;
    }
    std::string text = id_text(id);
    if (holds_nul(text)) {
      left_out.push_back({nb::borrow(id), kHoldsNul});
    } else {
      ids.push_back(std::move(text));
    }
  }
  return ids;
}

// Reads a request of the user's channel; raises what its keys, ids or ReqID raise. GIL held.
SubscriptionRequest read_python(nb::handle item) {
  SubscriptionRequest r;
  if (kernel::is_py_text(item, "exception")) {
    r.kind = SubscriptionRequest::stop;
    return r;
  }
  if (!nb::isinstance<nb::dict>(item)) return r;
  nb::dict d = nb::borrow<nb::dict>(item);
  std::vector<LeftOut> left_out;
  // Subscribe wins over UnSubscribe.
  if (d.contains("Subscribe")) {
    r.kind = SubscriptionRequest::subscribe;
    r.ids = ids_of(d, "Subscribe", left_out);
  } else if (d.contains("UnSubscribe")) {
    r.kind = SubscriptionRequest::unsubscribe;
    r.ids = ids_of(d, "UnSubscribe", left_out);
  } else {
    return r;
  }
  if (d.contains("ReqID")) {
    nb::object id = d["ReqID"];
    // A ReqID without a text form still goes with its request; only its log text is missing.
    r.ReqID_text = kernel::shown(id);
    r.ReqID = std::make_shared<const linkwell::PyRef>(std::move(id));
  }
  if (!left_out.empty()) {
    const std::string request = kernel::shown(d);
    for (const LeftOut& l : left_out)
      r.left_out.push_back(left_out_line(l.why, kernel::shown(l.id), request));
  }
  return r;
}

// The next item of the subscription channel and its number, counted as requests_put() counts:
// natively from one of our channels whose get is ours, else through its get(), which is read
// again after a failure while the session is open (kernel/user_get.h). none: the session closes
// while the channel fails. Raises when there is no channel: the worker ends then.
std::optional<std::pair<Item, std::uint64_t>> next_item(const linkwell::PyRef& chan,
                                                        kernel::UserGet& reader,
                                                        const std::atomic<bool>& closing,
                                                        std::atomic<std::uint64_t>& read) {
  linkwell::ThreadChan* native = nullptr;
  {
    nb::gil_scoped_acquire gil;
    nb::object c = chan.get();
    if (!c.is_valid() || c.is_none())
      throw std::runtime_error("订阅队列Subscribequeue未给出,订阅线程结束");
    native = kernel::native_channel(c, "get");
  }
  if (native) return native->chan().get_numbered();
  std::optional<linkwell::PyRef> got = reader.take(chan, [&closing] {
    return closing ? kernel::GetFailed::Stop : kernel::GetFailed::ReadAgain;
  });
  if (!got) return std::nullopt;
  return std::pair(Item(std::move(*got)), ++read);
}

// The request an item holds. Raises, GIL not held, with the text of what reading it raised.
SubscriptionRequest read_item(Item& item) {
  if (item.is_native()) {
    if (auto* m = dynamic_cast<const kernel::SubscribeMessage*>(item.native().get())) {
      SubscriptionRequest r;
      r.kind = SubscriptionRequest::subscribe;
      r.ids = m->Subscribe;
      return r;
    }
    if (kernel::is_text(item, "exception")) return {SubscriptionRequest::stop, {}, {}, {}, {}};
    return {};
  }
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  try {
    return read_python(obj);
  } catch (nb::python_error& e) {
    const std::string text = kernel::python_error_text(e) + ",参数:" + kernel::shown(obj);
    throw std::runtime_error(text);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) + ",参数:" + kernel::shown(obj));
  }
}

// The front's error for a request made on a connection that has not logged in.
constexpr int kNotLoggedIn = 6;

std::string spec_id(const ctp::CThostFtdcSpecificInstrumentField* p) {
  return p ? p->InstrumentID : "";
}

}  // namespace

bool MdApi::wait_login() const {
  return login_bell.wait(is_login, [this] { return closing(); });
}

void MdApi::SubscribeMarketData_worker() {
  kernel::UserGet reader("Subscribequeue", [this](const std::string& line) { log(line); });
  for (;;) {
    auto next = next_item(Subscribequeue, reader, workers.stopping_flag(), read_from_user_);
    if (!next) return;
    Item item = std::move(next->first);
    // The request counts from when it was put, not from when it is served after the login.
    const Asked at = queued_at(next->second);
    SubscriptionRequest r;
    try {
      r = read_item(item);
    } catch (const std::exception& e) {
      // One request that cannot be read is logged; the requests behind it are still served.
      log(core::now_str() + " -订阅请求无法处理,已跳过:" + e.what() + "\n");
      continue;
    }
    for (const std::string& line : r.left_out) log(line);
    if (r.kind == SubscriptionRequest::stop) return;
    if (!wait_login()) return;
    if (r.kind == SubscriptionRequest::ignored) continue;
    queue_request(r.kind == SubscriptionRequest::unsubscribe, r.ids, at, r.ReqID, r.ReqID_text);
  }
}

void MdApi::queue_request(bool unsubscribe, const std::vector<std::string>& ids, Asked at,
                          const std::shared_ptr<const linkwell::PyRef>& ReqID,
                          const std::string& ReqID_text) {
  // Booked before it is queued: an unsubscribed instrument's ticks are dropped from now on, and a
  // subscribed one's are not.
  const Booked booked = book.queued(unsubscribe, ids, at);
  for (auto& item : batches(unsubscribe, booked.ids, booked.booking, ReqID, ReqID_text))
    sendReqQryqueue->put_native(std::move(item));
}

std::uint64_t MdApi::requests_put() const {
  nb::gil_scoped_acquire gil;
  nb::object c = Subscribequeue.get();
  // Counted as next_item() reads it: from our own channel natively.
  if (linkwell::ThreadChan* native = kernel::native_channel(c, "get"))
    return native->chan().put_count();
  return read_from_user_.load();
}

void MdApi::SubscribeMarketData(const std::vector<std::string>& ids) { direct(false, ids); }

void MdApi::UnSubscribeMarketData(const std::vector<std::string>& ids) { direct(true, ids); }

// The whole list in one request, sent at once under the flow control;
// the outcome goes to the log file only.
void MdApi::direct(bool unsubscribe, const std::vector<std::string>& asked) {
  // An id holding a NUL is left out, as from the channel, with its line in the log file beside
  // the call's own; the rest go.
  std::vector<std::string> ids;
  for (const std::string& id : asked) {
    if (holds_nul(id)) {
      log(left_out_line(kHoldsNul, core::repr_value(id), core::repr_value(asked)), false);
    } else {
      ids.push_back(id);
    }
  }
  if (ids.empty() && !asked.empty()) return;
  // Asked after every request already put on the subscription channel, however late the worker
  // serves them (it waits for the login), and before any put after this call.
  const Asked at = direct_after(requests_put());
  while (!TimeFrequency->flow().enable_reqtime("ReqQry")) {
  }
  int code = -1;
  {
    std::lock_guard lk(send_lock_);
    // Only an id a request asked after this one has already taken (put on the channel by
    // another thread meanwhile) is left to that request.
    const Booked booked = book.direct(unsubscribe, ids, at);
    if (booked.ids.empty() && !ids.empty()) return;
    ids = booked.ids;
    next_request_id();
    std::vector<char*> p;
    for (const std::string& id : ids) p.push_back(const_cast<char*>(id.c_str()));
    if (ctp::CThostFtdcMdApi* a = api())
      code = unsubscribe ? a->UnSubscribeMarketData(p.data(), static_cast<int>(p.size()))
                         : a->SubscribeMarketData(p.data(), static_cast<int>(p.size()));
  }
  log(core::now_str() + (unsubscribe ? " -退订行情,合约:" : " -订阅行情,合约:") +
          core::repr_value(ids) + "-" + kernel::return_code_text(code),
      false);
  if (code == 0) TimeFrequency->flow().add_reqtime("ReqQry");
}

void MdApi::make_room_on_road() {
  auto& road = RoadOne->chan();
  while (road.size() >= kRoadOneKeep) road.get_until(linkwell::Clock::now());
}

void MdApi::post_answer(int nRequestID, bool bIsLast, ctp::CThostFtdcRspInfoField* pRspInfo) {
  make_room_on_road();
  std::optional<ctp::CThostFtdcRspInfoField> info;
  if (pRspInfo) info = *pRspInfo;
  kernel::post_answer_note(*RoadOne, nRequestID, bIsLast, std::move(info));
}

// A refused subscription is logged; the instrument may be asked for again. One refused because
// the connection was not logged in yet stays asked for: the next login subscribes it.
void MdApi::OnRspSubMarketData(ctp::CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                               ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                               bool bIsLast) {
  post_answer(nRequestID, bIsLast, pRspInfo);
  if (!pRspInfo || pRspInfo->ErrorID == 0) return;
  const std::string id = spec_id(pSpecificInstrument);
  log(core::now_str() + "-行情订阅失败,合约码:" + id + ",错误信息:" + pRspInfo->ErrorMsg);
  if (pRspInfo->ErrorID != kNotLoggedIn) book.refused(id);
}

void MdApi::OnRspUnSubMarketData(ctp::CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                 ctp::CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                 bool bIsLast) {
  post_answer(nRequestID, bIsLast, pRspInfo);
  const std::string id = spec_id(pSpecificInstrument);
  if (pRspInfo && pRspInfo->ErrorID != 0) {
    log(core::now_str() + "-退订行情失败,合约码:" + id + ",错误信息:" + pRspInfo->ErrorMsg);
    // One refused because the connection was not logged in stays asked for: the next login
    // leaves the instrument out.
    if (pRspInfo->ErrorID != kNotLoggedIn) book.unsubscription_refused(id);
    return;
  }
  if (pSpecificInstrument) book.forget(id);
}

}  // namespace velmora::korvane::marketdata
