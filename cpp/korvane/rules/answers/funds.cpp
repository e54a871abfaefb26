// The funds answers: the funds record, and the completion of the start-up at
// the first complete funds answer of the connection now up once its loads are in.
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "korvane/rules/accounting/fill_funds.h"
#include "korvane/rules/accounting/valuation.h"
#include "korvane/rules/answers/answer.h"

namespace velmora::korvane::trader::answers {

using ledger::AccountRecord;
using ledger::AccountStamp;
using ledger::FloatProfit;
using ledger::RiskRatio;

namespace {

double epoch_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Several currencies answer one query; the account is kept in yuan, and a
// record in another currency only stands in while none in yuan came.
bool takes(const AccountRecord& book, const ctp::CThostFtdcTradingAccountField& r,
           const AnswerTerms& terms) {
  return terms.every_currency || r.CurrencyID == "CNY" || !book.ctp ||
         book.ctp->CurrencyID != "CNY";
}

// Runs without data_lock: the position refresh looks rates up, which is never done holding it.
void complete_startup(ledger::Ledger& books, Outbox& out) {
  // A drop since the answer was taken: the next connection's chain completes its own start-up.
  if (!out.set_logged_in()) return;
  out.log(core::now_str() + " -查询账户资金成功\n", false);
  out.stop_progress();
  out.refresh_positions();
  // The positions computed anew are those the broker's positions name: an instrument only the
  // details hold (a start-up that went on without the broker's positions) is computed too, so
  // that no record of an earlier connection stays.
  std::vector<std::string> unnamed;
  {
    std::lock_guard lk(books.data_lock);
    std::set<std::string> seen;
    for (const auto& [k, r] : books.PositionDict) seen.insert(r.InstrumentID);
    for (const auto& [k, r] : books.PositionDetailDict)
      if (seen.insert(r.InstrumentID).second) unnamed.push_back(r.InstrumentID);
  }
  for (const std::string& id : unnamed) out.refresh_position(id);
  if (std::optional<Event> pos = position_event(books)) out.push_event(std::move(*pos));
  AccountEvent account;
  {
    std::lock_guard lk(books.data_lock);
    account.account = books.AccountDict;
  }
  out.push_event(std::move(account));
  // A drop since the login was taken (while the positions waited for data_lock, say) leaves the
  // line, the wake and `True` to the next connection's start-up: they come once per login, never
  // for a login already lost. Only now, so that what the user sees after a login starts with its
  // books.
  std::string done = "\r";
  done += core::now_str();
  done += " -初始化完成\n";
  out.tell_startup_complete(done);
}

}  // namespace

void on_trading_account(ledger::Ledger& books, Outbox& out, Answer& a) {
  const auto* r = a.rsp<ctp::CThostFtdcTradingAccountField>();
  std::optional<AccountRecord> result;
  bool startup = false;
  {
    std::lock_guard lk(books.data_lock);
    AccountRecord& book = books.AccountDict;
    if (r && takes(book, *r, out.terms())) {
      std::optional<AccountRecord> before;
      if (!books.funds_order.counted.empty()) before = book;
      AccountStamp stamp = book.stamp.value_or(AccountStamp{});
      stamp.static_balance = r->PreBalance + r->Deposit - r->Withdraw;
      stamp.local_timestamp = epoch_seconds();
      book.ctp = *r;
      book.stamp = stamp;
      accounting::merge_answer_over_fills(book, books.funds_order, a.seq,
                                          before ? &*before : nullptr);
    }
    if (!a.bIsLast) return;
    if (book.ctp) {
      const double balance = book.ctp->Balance;
      book.risk = RiskRatio{balance != 0.0 ? book.ctp->CurrMargin / balance : 0.0};
    }
    const bool logged_in = out.is_logged_in();
    // Whoever asked, an answer sent on the connection now up completes its start-up once the
    // chain's loads are in; a lost connection's answer handled before the next login books the
    // funds only.
    startup = !logged_in && out.completes_startup();
    if (!logged_in) {
      const double profit =
          accounting::value_details(books.PositionDetailDict, books.ProductPropertyDict,
                                    books.Quote, books.TradingDay.value_or(""));
      book.profit = FloatProfit{profit};
    }
    books.AccountData.assign(book.ctp ? 1 : 0, book);
    if (logged_in) out.push_event(AccountEvent{book});
    if (r && !out.no_back(a.nRequestID)) result = book;
  }
  if (startup) complete_startup(books, out);
  if (result) out.hand_back(a.nRequestID, std::move(*result));
}

}  // namespace velmora::korvane::trader::answers
