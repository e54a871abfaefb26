// The broker's position answers: the broker-position book, positions.csv,
// the broker's margins in the position records, and at start-up the
// subscription of the instruments held.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/books/keys.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/books/subscribe_message.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

namespace nb = nanobind;

namespace {

// Overwrites the value where the key stands and appends it only when absent, so repeated answers
// neither duplicate a field nor change the field order.
void set_number(FieldMap& m, const char* key, double v) {
  for (auto& [k, x] : m.items) {
    if (k == key) {
      x = v;
      return;
    }
  }
  m.items.emplace_back(key, v);
}

// The broker's margins of one instrument, summed over its records.
void copy_margins(TraderApi& api, const std::string& id) {
  FieldMap* pos = api.Position.find(id);
  // Margins are only added to an existing position record; none is created here.
  if (!pos) return;
  double margin_long = 0.0, margin_short = 0.0, exch_margin = 0.0;
  for (const auto& [k, r] : api.PositionDict) {
    if (r.InstrumentID != id) continue;
    if (r.PosiDirection == '2') margin_long += r.UseMargin;
    if (r.PosiDirection == '3') margin_short += r.UseMargin;
    // Counts records of either direction. With UseMargin 100 and 50 on '2' and 30 on '3',
    // margin_long is 150, margin_short 30 and margin 180.
    exch_margin += r.ExchangeMargin;
  }
  set_number(*pos, "margin_long", margin_long);
  set_number(*pos, "margin_short", margin_short);
  set_number(*pos, "exch_margin", exch_margin);
  set_number(*pos, "margin", margin_long + margin_short);
}

}  // namespace

// Stores each record as it arrives and leaves the remaining work to the last answer. After login
// that ends in a position event, before it in a subscription of the held instruments.
void on_investor_position(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<BrokerPositionRecord>();
  bool logged_in;
  std::vector<std::string> held;
  {
    std::lock_guard lk(api.data_lock);
    if (r) {
      api.PositionDict.set(position_key(*r), *r);  // a known record keeps its place
    }
    if (!a.bIsLast) return;
    logged_in = api.is_login_;
    // Follows the store above, so the sums include this record. An empty last answer names no
    // instrument and copies nothing.
    if (logged_in && r) copy_margins(api, r->InstrumentID);
    api.log(core::now_str() + " -查询账户持仓汇总成功,nRequestID:" +
                (a.nRequestID ? std::to_string(*a.nRequestID) : std::string("None")) +
                ",参数:" + core::repr_value(a.msg.kw) + "\n",
            false);
    // The mirror is rebuilt whole from the book, so the file also shows records of earlier
    // answers.
    api.PositionData.clear();
    for (const auto& [k, rec] : api.PositionDict) api.PositionData.push_back(rec);
    write_csv(a.files.positionsfile, api.PositionData);
    std::set<std::string> seen;
    for (const auto& rec : api.PositionData) {
      const std::string& id = rec.InstrumentID;
      // One instrument may have several position records, so seen keeps its first appearance only.
      // Ids without an instrument record are left out.
      if (api.ProductPropertyDict.contains(id) && seen.insert(id).second) held.push_back(id);
    }
  }
  // Works on the copies taken under data_lock, which is released by now.
  if (logged_in) {
    if (linkwell::NativePtr pos = position_event(api)) push_event(api, pos);
    return;
  }
  auto subscribe = std::make_shared<SubscribeMessage>();
  subscribe->Subscribe = std::move(held);
  put_on(api.Subscribequeue_, std::move(subscribe));
}

}  // namespace velmora::korvane::trader::books
