// The broker's position answers: the broker-position book, positions.csv,
// the broker's margins in the position records, and at start-up the
// subscription of the instruments held.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/ledger/keys.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/books/subscribe_message.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

using ledger::BrokerPositionRecord;
using ledger::position_key;

namespace nb = nanobind;

namespace {

// The broker's margins of one instrument, summed over its records.
void copy_margins(TraderApi& api, const std::string& id) {
  ledger::PositionRecord* pos = api.ledger.Position.find(id);
  if (!pos) return;
  double margin_long = 0.0, margin_short = 0.0, exch_margin = 0.0;
  for (const BrokerPositionRecord* r : api.ledger.PositionDict.find_by(id)) {
    if (r->PosiDirection == '2') margin_long += r->UseMargin;
    if (r->PosiDirection == '3') margin_short += r->UseMargin;
    exch_margin += r->ExchangeMargin;
  }
  pos->margin_long = margin_long;
  pos->margin_short = margin_short;
  pos->exch_margin = exch_margin;
  pos->margin = margin_long + margin_short;
}

// The callback's context as Python writes a dict of text.
std::string context_text(const CallbackContext& kw) {
  std::string out = "{";
  for (const auto& [k, v] : kw.entries) {
    if (out.size() > 1) out += ", ";
    out += core::repr_str(k) + ": " + core::repr_str(v);
  }
  return out + "}";
}

}  // namespace

void on_investor_position(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<BrokerPositionRecord>();
  bool logged_in;
  std::vector<std::string> held;
  {
    std::lock_guard lk(api.ledger.data_lock);
    if (r) {
      api.ledger.PositionDict.set(position_key(*r), *r);  // a known record keeps its place
    }
    if (!a.bIsLast) return;
    logged_in = api.is_login_;
    if (logged_in && r) copy_margins(api, r->InstrumentID);
    api.log(core::now_str() + " -查询账户持仓汇总成功,nRequestID:" +
                (a.nRequestID ? std::to_string(*a.nRequestID) : std::string("None")) +
                ",参数:" + context_text(a.msg.kw) + "\n",
            false);
    api.ledger.PositionData.clear();
    for (const auto& [k, rec] : api.ledger.PositionDict) api.ledger.PositionData.push_back(rec);
    write_csv(a.files.positionsfile, api.ledger.PositionData);
    std::set<std::string> seen;
    for (const auto& rec : api.ledger.PositionData) {
      const std::string& id = rec.InstrumentID;
      if (api.ledger.ProductPropertyDict.contains(id) && seen.insert(id).second) held.push_back(id);
    }
  }
  if (logged_in) {
    if (linkwell::NativePtr pos = position_event(api)) push_event(api, pos);
    return;
  }
  auto subscribe = std::make_shared<SubscribeMessage>();
  subscribe->Subscribe = std::move(held);
  put_on(api.Subscribequeue_, std::move(subscribe));
}

}  // namespace velmora::korvane::trader::books
