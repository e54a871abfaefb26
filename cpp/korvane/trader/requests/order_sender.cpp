// The order sender: inserts and cancels go out as soon as the session is logged in and the flow
// controller admits them, without waiting for the exchange. A sent insert enters the order book
// at once as a local record (status "a") unless a return for it came first.
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include "korvane/trader/books/field_maps.h"
#include "korvane/trader/requests/order_sender.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "core/console.h"
#include "core/record.h"
#include "core/settings.h"
#include "core/text.h"
#include "ctp/records/all.h"
#include "korvane/trader/requests/engine.h"
#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/requests/order_key.h"
#include "korvane/trader/requests/queued_item.h"
#include "korvane/trader/requests/send_line.h"
#include "korvane/trader/session/channels.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::requests {

namespace nb = nanobind;

nb::object OrderAnswer::to_python() const {
  if (failed) return nb::str(text.data(), text.size());
  nb::dict d;
  if (record) {
    d[order_id.c_str()] = trader::to_python(*record);
  } else {
    d[order_id.c_str()] = nb::str(text.data(), text.size());
  }
  return d;
}

namespace {

Scalar scalar_of(const std::string& v) { return v; }
Scalar scalar_of(char v) { return core::char_text(v); }
Scalar scalar_of(int v) { return static_cast<long long>(v); }
Scalar scalar_of(double v) { return v; }

// An id that reads as an integer is kept as one, as the order returns carry it.
Scalar id_value(const std::string& text) {
  try {
    std::size_t used = 0;
    long long v = std::stoll(text, &used);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  return text;
}

// A new order record: every field of the CTP order empty, and the order's key.
FieldMap empty_order() {
  FieldMap m;
  ctp::CThostFtdcOrderField empty;
  core::for_each_field(empty, [&m](const char* name, const auto& v) {
    m.items.emplace_back(name, scalar_of(v));
  });
  m.items.emplace_back("order_id", std::string());
  return m;
}

FieldMap local_order(const Request& kw, int n) {
  FieldMap rec = empty_order();
  const FieldMap& p = kw.params;
  auto code = [](char c) { return std::string(1, c); };
  std::string dir = as_text(required(p, "Direction"), "Direction");
  std::string off = as_text(required(p, "Offset"), "Offset");
  set(rec, "StatusMsg", std::string("vmtrd报单已报送"));
  set(rec, "OrderStatus", std::string("a"));
  set(rec, "Direction", code(dir == "Buy" ? '0' : '1'));
  set(rec, "CombOffsetFlag", code(off == "Open"         ? '0'
                                  : off == "Close"      ? '1'
                                  : off == "CloseToday" ? '3'
                                                        : '4'));
  set(rec, "CombHedgeFlag", required(p, "HedgeFlag"));
  set(rec, "LimitPrice", required(p, "LimitPrice"));
  set(rec, "VolumeTotalOriginal", required(p, "Volume"));
  set(rec, "VolumeTotal", required(p, "Volume"));
  set(rec, "RequestID", static_cast<long long>(n));
  // Then every other key of the request that the order record has.
  for (const auto& [k, v] : p.items) {
    if (k == "nRequestID" || k == "Direction" || k == "LimitPrice") continue;
    if (find(rec, k)) set(rec, k, v);
  }
  set(rec, "FrontID", id_value(kw.FrontID));
  set(rec, "SessionID", id_value(kw.SessionID));
  return rec;
}

void nap(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// An insert registered in an earlier front session goes out under the current one: a new
// reference and key, so its returns, which carry the current front and session, match it.
void rebind_to_current_session(TraderApi& s, const QueuedItem& q) {
  Request& kw = *q.kw;
  SessionIds ids = session_ids(s);
  if (ids.FrontID == kw.FrontID && ids.SessionID == kw.SessionID) return;
  std::string ref = std::to_string(++s.OrderRef_);
  q.filled.set_order_ref(ref);
  s.ReqID.update(kw, [&](Request& r) {
    set(r.params, "OrderRef", ref);
    set(r.params, "order_id", ids.FrontID + "_" + ids.SessionID + "_" + ref);
    r.FrontID = ids.FrontID;
    r.SessionID = ids.SessionID;
  });
}

void send_order(TraderApi& s, const QueuedItem& q) {
  Request& kw = *q.kw;
  Outcomes& out = outcomes(s);
  const int n = kw.nRequestID;
  const bool insert = kw.reqfunc == "OrderInsert";
  while (!s.is_login_ && !s.released()) nap(core::settings().login_poll);
  while (!s.TimeFrequency->flow().enable_reqtime(kw.reqfunc)) {
  }
  if (kw.wait_return && !out.claim(n)) {
    // Its caller gave up waiting and was told so: the order must not reach the exchange now.
    s.log(core::now_str() + " -" + std::string(q.kind.reqoper) + ":等待超时已撤回,未发送,参数:" +
              request_text(kw) + "\n",
          false);
    return;
  }
  if (insert) rebind_to_current_session(s, q);
  ctp::CThostFtdcTraderApi* api = s.api();
  int code = api ? q.filled.send(*api, n) : -1;
  std::string line = send_line(q.kind.reqoper, code, kw);
  if (!kw.no_log) s.log(line, false);
  OrderAnswer answer;
  if (code != 0) {
    answer.failed = true;
    answer.text = line;
    core::py_print(line);
  } else {
    answer.order_id = as_text(required(kw.params, "order_id"), "order_id");
    if (insert) {
      std::lock_guard lk(s.ledger.data_lock);
      // An early order return may already have put the order in the book; it stays.
      if (!s.ledger.OrderDict.contains(answer.order_id)) {
        s.ledger.OrderDict.set(answer.order_id,
                               books::record_from_map<ledger::OrderRecord>(local_order(kw, n)));
      }
      answer.record = books::field_map_of(*s.ledger.OrderDict.find(answer.order_id));
    } else {
      answer.text = "vmtrd撤单已报送";
    }
  }
  s.TimeFrequency->flow().add_reqtime(kw.reqfunc);
  if (kw.wait_return) out.deliver_answer(n, std::move(answer));
}

}  // namespace

void whilereq_order(TraderApi& s) {
  ClosedOnExit closing(outcomes(s), true);
  for (;;) {
    Item item = s.sendReqQryqueue_order->chan().get();
    if (is_text(item, "exception")) break;
    const QueuedItem* q = queued_item(item);
    if (!q) throw std::runtime_error("not an order request item: " + item_text(item));
    send_order(s, *q);
  }
}

}  // namespace velmora::korvane::trader::requests
