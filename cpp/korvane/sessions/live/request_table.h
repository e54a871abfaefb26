// The CTP requests a session sends, by name: each one's class (which sender, which request
// limit), its label for the log, and how its CTP record is filled from the request dict, the
// session's credentials and constants.
#pragma once

#include <nanobind/nanobind.h>

#include <functional>
#include <string>
#include <string_view>

#include "korvane/sessions/requests/request.h"
#include "korvane/sessions/live/session_ids.h"

namespace velmora::ctp {
class CThostFtdcTraderApi;
}

namespace velmora::korvane::trader {

class TraderApi;

// A filled request, ready to send.
struct FilledRequest {
  // Calls the CTP request with the record and the request number; returns the return code.
  std::function<int(ctp::CThostFtdcTraderApi&, int nRequestID)> send;
  // The record as a new Python dict (a new reference); GIL held.
  std::function<PyObject*()> record_python;
  // Inserts only: puts a new order reference into the record (the order goes out in a session
  // other than the one it was registered in).
  std::function<void(const std::string& OrderRef)> set_order_ref;
};

struct RequestKind {
  std::string_view name;
  std::string_view reqfunc;  // the class: "ReqQry", "OrderInsert" or "OrderAction"
  std::string_view reqoper;  // the label of the log lines
  // Fills the record. May raise the order or action reference of the session and add the keys
  // the request adds to kw (order_id, OrderRef: an insert's key under ids, the session's ids the
  // request is registered under). Throws on a missing key or a bad value.
  FilledRequest (*fill)(TraderApi& s, requests::Request& kw, const SessionIds& ids);
};

// The request of that exact name, or nullptr.
const RequestKind* find_request(std::string_view name);

// True when a rate query's rate is already in the instrument record: the request is skipped.
bool rate_cached(TraderApi& s, std::string_view name, const requests::Request& kw);

// True for an order query that asks for every order of the account: it names no exchange and no
// order (or names them empty).
bool asks_every_order(const requests::Request& kw);
// True for a query of the orders, trades, positions or combination details that names none of the
// keys its request narrows the answer by (or names them empty): its answer is the whole book.
bool asks_whole_book(const requests::Request& kw);

// The exercise request record, filled; nothing sends it.
FilledRequest exec_order_record(TraderApi& s);

}  // namespace velmora::korvane::trader
