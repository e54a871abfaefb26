// The funds answers: the funds record, and the completion of the start-up at
// the first complete answer after a login.
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>

#include "core/text.h"
#include "korvane/trader/books/answer.h"
#include "korvane/trader/books/py_forms.h"
#include "korvane/trader/requests/kw_values.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader::books {

using ledger::InstrumentRecord;
using ledger::PositionDetailRecord;
using ledger::AccountRecord;
using ledger::AccountStamp;
using ledger::RiskRatio;
using ledger::FloatProfit;

namespace nb = nanobind;

namespace {

double epoch_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The floating profit of the open position details at the latest prices; it
// also sets the profit keys of every detail that is not an option. A detail
// of an instrument the book does not know has no contract size and counts
// for nothing.
double value_details(TraderApi& api) {
  double total = 0.0;
  const std::string trading_day = api.ledger.TradingDay.value_or("");
  api.ledger.PositionDetailDict.update_each([&](const std::string&, PositionDetailRecord& d) {
    if (d.Volume <= 0) return;
    const InstrumentRecord* ins = api.ledger.ProductPropertyDict.find(d.InstrumentID);
    if (!ins) return;
    const int multiplier = ins->VolumeMultiple;
    double px = d.SettlementPrice;
    if (const ledger::QuoteRecord* q = api.ledger.Quote.find(d.InstrumentID)) {
      if (q->LowerLimitPrice <= q->LastPrice && q->LastPrice <= q->UpperLimitPrice)
        px = q->LastPrice;
    }
    const double sign = d.Direction == '0' ? 1.0 : -1.0;
    const double by_trade = ((d.Volume * multiplier) * (px - d.OpenPrice)) * sign;
    total += by_trade;
    if (ins->is_option()) return;
    d.PositionProfitByTrade = by_trade;
    const double base = d.OpenDate == trading_day ? d.OpenPrice : d.LastSettlementPrice;
    d.PositionProfitByDate = (((px - base) * d.Volume) * multiplier) * sign;
  });
  return total;
}

linkwell::NativePtr account_event(const AccountRecord& account) {
  return message([account] { return nb::object(event("account", to_python(account))); });
}

// Several currencies answer one query; the account is kept in yuan, and a
// record in another currency only stands in while none in yuan came.
bool takes(const AccountRecord& book, const ctp::CThostFtdcTradingAccountField& r) {
  return r.CurrencyID == "CNY" || !book.ctp || book.ctp->CurrencyID != "CNY";
}

void complete_startup(TraderApi& api) {
  api.is_login_ = true;
  api.log(core::now_str() + " -查询账户资金成功\n", false);
  stop_progress(api);
  refresh_positions(api);
  if (linkwell::NativePtr pos = position_event(api)) push_event(api, pos);
  push_event(api, account_event(api.ledger.AccountDict));
  answer_user(api, message([] { return nb::object(nb::bool_(true)); }));
  std::string done = "\r";
  done += core::now_str();
  done += " -初始化完成\n";
  api.log(done);
}

}  // namespace

void on_trading_account(TraderApi& api, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcTradingAccountField>();
  std::optional<AccountRecord> result;
  {
    std::lock_guard lk(api.ledger.data_lock);
    AccountRecord& book = api.ledger.AccountDict;
    if (r && takes(book, *r)) {
      AccountStamp stamp = book.stamp.value_or(AccountStamp{});
      stamp.static_balance = r->PreBalance + r->Deposit - r->Withdraw;
      stamp.local_timestamp = epoch_seconds();
      book.ctp = *r;
      book.stamp = stamp;
    }
    if (!a.bIsLast) return;
    if (book.ctp) {
      const double balance = book.ctp->Balance;
      book.risk = RiskRatio{balance != 0.0 ? book.ctp->CurrMargin / balance : 0.0};
    }
    if (!api.is_login_) book.profit = FloatProfit{value_details(api)};
    api.ledger.AccountData.assign(book.ctp ? 1 : 0, book);
    if (api.is_login_) {
      push_event(api, account_event(book));
    } else {
      complete_startup(api);
    }
    if (r && !no_back(api, a.nRequestID)) result = book;
  }
  if (result)
    hand_back(api, a.nRequestID, std::move(*result));
}

}  // namespace velmora::korvane::trader::books
