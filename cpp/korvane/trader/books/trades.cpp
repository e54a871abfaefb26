// The trade query answers: the trade book, trade.csv and the trade event;
// then the orders of the book take the trades that fill them.
#include <algorithm>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/books/order_trades.h"
#include "korvane/trader/books/tables.h"
#include "korvane/trader/ledger/keys.h"

namespace velmora::korvane::trader::books {

using ledger::OrderRecord;
using ledger::TradeRecord;

namespace {

// TradeDate and TradeTime read as one local moment, for ordering.
long long trade_moment(const TradeRecord& t) {
  std::tm tm{};
  std::string text = t.TradeDate + " " + t.TradeTime;
  const char* end = strptime(text.c_str(), "%Y%m%d %H:%M:%S", &tm);
  if (!end || *end != '\0') throw std::runtime_error("成交时间无法识别:" + text);
  return ((tm.tm_year * 400LL + tm.tm_mon) * 40 + tm.tm_mday) * 100000LL + tm.tm_hour * 3600 +
         tm.tm_min * 60 + tm.tm_sec;
}

// Orders answered before their trades were in the book get their trades and
// fill price now; true when any order changed.
bool attach_to_orders(ledger::Ledger& books) {
  bool changed = false;
  books.OrderDict.update_each([&](const std::string&, OrderRecord& order) {
    if (order.OrderStatus == 'a') return;
    bool had = order.trades_list && !order.trades_list->empty();
    attach_trades(books, order);
    changed = changed || had || !order.trades_list->empty();
  });
  return changed;
}

}  // namespace

void on_trade(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcTradeField>();
  std::lock_guard lk(books.data_lock);
  if (r) {
    ctp::CThostFtdcTradeField answered = *r;
    if (answered.TradeType == '\0') answered.TradeType = '0';
    std::string id = ledger::trade_key(answered);
    TradeRecord rec;
    if (const TradeRecord* stored = books.TradeDict.find(id)) {
      rec = *stored;
    } else {
      rec.trade_id = id;
    }
    static_cast<ctp::CThostFtdcTradeField&>(rec) = answered;
    rec.FrontID_SessionID = out.front_session();
    books.TradeDict.set(id, std::move(rec));  // a known trade keeps its place
  }
  if (!a.bIsLast) return;
  out.log(core::now_str() + " -查询成交单成功\n", false);
  std::vector<std::pair<long long, const TradeRecord*>> order;
  for (const auto& [k, t] : books.TradeDict) order.emplace_back(trade_moment(t), &t);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  books.TradeData.clear();
  for (const auto& [m, t] : order) books.TradeData.push_back(*t);
  if (!books.TradeDict.empty()) out.push_event(TradesEvent{books.TradeDict.entries()});
  write_csv(a.files.tradefile, books.TradeData);
  if (attach_to_orders(books)) rebuild_orders(books, a.files);
}

}  // namespace velmora::korvane::trader::books
