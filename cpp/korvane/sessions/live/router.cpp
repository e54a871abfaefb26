// The router: on the API's callback thread, one copy of each record, one
// message, one put on the channel the callback's name chooses. No book, no
// log, no Python object; only the request registry's short lock, at a start-up's detail answer
// the short lock of the load's date, and while a start-up query is unanswered past its time-out
// that of the start-up's queries.
#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "korvane/sessions/live/request_table.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace {

// The order-side callbacks: order returns, insert and cancel answers and
// rejections, combination-action returns. Exact, case-sensitive names.
bool order_side(std::string_view name) {
  static constexpr std::string_view kOrderSide[] = {"OnRtnOrder",
                                                    "OnErrRtnOrderAction",
                                                    "OnErrRtnOrderInsert",
                                                    "OnRtnInstrumentStatus",
                                                    "OnRspOrderInsert",
                                                    "OnRspOrderAction",
                                                    "OnErrRtnCombActionInsert",
                                                    "OnRtnCombAction"};
  for (auto n : kOrderSide)
    if (n == name) return true;
  return false;
}

}  // namespace

// Whether request n was queued by the start-up chain of the connection whose callbacks come now;
// by the request, not by the login flag, so that a login taken early can never skip the markers.
// Read under front_lock: a caller's thread may call a callback itself.
bool TraderApi::startup_answer(std::optional<int> nRequestID) {
  if (!nRequestID) return false;
  RequestPtr r = ReqID.find(*nRequestID);
  return r && r->connection != 0 && r->connection == current_generation();
}

bool TraderApi::reloads_orders(const Request& r, int sent_on, int generation) const {
  if (r.reqfuncname != "ReqQryOrder" || generation == 0) return false;
  if (r.connection != 0) return r.connection == generation && latest_startup_query(r);
  return orders_given_up_on == generation && ledger.orders_reloading && sent_on == generation &&
         asks_every_order(r);
}

// The same, for the latest query of its step: a query that was sent or asked again dates nothing.
bool TraderApi::latest_startup_answer(std::optional<int> nRequestID) {
  if (!nRequestID) return false;
  RequestPtr r = ReqID.find(*nRequestID);
  return r && r->connection != 0 && r->connection == current_generation() &&
         latest_startup_query(*r);
}

// Whether request n is an order query that loads the book of the connection whose callbacks come
// now. Read under front_lock, as startup_answer reads it.
bool TraderApi::reloading_answer(std::optional<int> nRequestID) {
  if (!nRequestID) return false;
  RequestPtr r = ReqID.find(*nRequestID);
  return r && reloads_orders(*r, ReqID.sent_on(*nRequestID), current_generation());
}

const ChanPtr& TraderApi::route(const std::string& reqfunc) const {
  if (order_side(reqfunc)) return OnRtnOrderqueue;
  if (reqfunc == "OnRtnTrade") return OnRtnTradequeue;
  return sendOnRspqueue;
}

void TraderApi::to_dict(RecordCopy rsp, RecordCopy prspinfo, std::optional<int> nRequestID,
                        std::optional<bool> bIsLast, const std::string& reqfunc,
                        CallbackContext kw) {
  // A refusal loads nothing, so it dates no load.
  const auto* info = prspinfo.as<ctp::CThostFtdcRspInfoField>();
  const bool refused = info && info->ErrorID != 0;
  auto msg = kernel::callback_message(std::move(rsp), std::move(prspinfo), nRequestID, bIsLast,
                                    reqfunc, std::move(kw));
  // Counted on the callback thread, in the front's order; the detail answer's count is taken
  // before it is posted, so no trade return counted after it can be booked as before it. Only the
  // start-up's detail query (or the session's own load of it once logged in, detail_reload.h) loads
  // the whole book: a detail query a user sends adds the details of what it names and must not
  // mark earlier fills as loaded.
  msg->seq = ++route_seq;
  const ChanPtr& chan = route(reqfunc);
  if (chan == OnRtnOrderqueue) order_side_routed = msg->seq;
  msg->orders_before = order_side_routed;
  const auto* trade = reqfunc == "OnRtnTrade" ? msg->rsp.as<ctp::CThostFtdcTradeField>() : nullptr;
  if (trade) book_moves.note_trade(*trade, msg->seq);
  if (reqfunc == "OnRtnCombAction")
    if (const auto* action = msg->rsp.as<ctp::CThostFtdcCombActionField>())
      book_moves.note_comb_action(*action, msg->seq);
  if (trade && !fills::told_by_details(*trade)) {
    // Two routing threads may store out of order: the latest count stays.
    std::uint64_t seen = unjudged_seq.load();
    while (seen < msg->seq && !unjudged_seq.compare_exchange_weak(seen, msg->seq)) {
    }
  }
  // A stalled start-up step takes whichever of its queries answers first; a refusal takes
  // nothing on.
  if (startup_unanswered_held && nRequestID)
    adopt_stalled_answer(*nRequestID, current_generation(), refused);
  bool reload = false;
  if (reqfunc == "OnRspQryInvestorPositionDetail" && bIsLast.value_or(false) &&
      latest_startup_answer(nRequestID) &&
      detail_reload_dates(*this, *nRequestID, current_generation(), reload))
    date_detail_load(*nRequestID, msg->seq, reload);
  // The start-up's order query (or the caller's query that stands in for it) loads the whole order
  // book as the exchange held it when it took the query: an order return counted before the query
  // went out says less than that. One counted since may tell of a fill the answer does not show
  // yet. (An answer handed over without a send dates the load at itself.)
  if (reqfunc == "OnRspQryOrder" && !refused && reloading_answer(nRequestID) &&
      orders_query.exchange(*nRequestID) != *nRequestID)
    orders_seq = orders_sent.n == *nRequestID ? orders_sent.seq + 1 : msg->seq;
  chan->put_native(std::move(msg));
}

void TraderApi::date_send(const std::string& reqfuncname, int n) {
  SentDate* date = reqfuncname == "ReqQryOrder"                            ? &orders_sent
                   : reqfuncname == "ReqQryInvestorPositionCombineDetail" ? &combines_sent
                   : reqfuncname == "ReqQryInvestorPositionDetail"        ? &details_sent
                                                                          : nullptr;
  if (!date) return;
  date->seq = route_seq.load();
  date->n = n;
}

// The load runs from the combination-detail query's send (the chain sends it just before the
// detail query) to this answer; a query of the chain not sent on this connection (an answer
// handed over without a send) dates its part at this answer.
void TraderApi::date_detail_load(int n, std::uint64_t seq, bool once_logged_in) {
  auto sent_at = [&](const SentDate& d) {
    const int m = d.n;
    return startup_answer(m) ? d.seq.load() : seq;
  };
  const std::uint64_t from = std::min(sent_at(combines_sent), sent_at(details_sent));
  std::lock_guard lk(detail_load_lock);
  detail_load = {.load = {.from = from, .to = seq, .once_logged_in = once_logged_in},
                 .n = n,
                 .unsettled = unjudged_seq > from};
}

}  // namespace velmora::korvane::trader
