// The backtest's quote thread: takes each quote the replay releases (or a lookup hands it), runs
// it through the books (quote_take.h) under data_lock, then tells the user: the position and the
// funds of a marked quote on "rtn_queue", the quote and the spreads that follow it on
// "quote_queue". A new trading day's chart point goes to the engine when it draws. The replay's
// end marker is passed on to the user; the stop text ends the thread, and with it the replay
// (replay.cpp).
#include <nanobind/nanobind.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "core/text.h"
#include "korvane/sessions/backtest/quote_items.h"
#include "korvane/rules/backtest/quote_take.h"
#include "korvane/sessions/backtest/trader_backtest_api.h"
#include "korvane/kernel/login_wait.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/user_get.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

linkwell::NativePtr quote_event(BacktestQuote q) {
  return kernel::message(
      [q = std::move(q)] { return nb::object(kernel::event("quote", core::to_dict(q))); });
}

linkwell::NativePtr position_event(std::string id, ledger::PositionRecord p) {
  return kernel::message([id = std::move(id), p = std::move(p)] {
    nb::dict book;
    book[nb::str(id.data(), id.size())] = core::to_dict(p);
    return nb::object(kernel::event("pos", book));
  });
}

linkwell::NativePtr account_event(ledger::AccountRecord funds) {
  return kernel::message([funds = std::move(funds)] {
    return nb::object(kernel::event("account", core::to_dict(funds)));
  });
}

// Takes the next item of the session's quote channel, waiting for it; GIL not held. A channel
// that is not one of ours, or whose get is its own, is read as the session's other user channels
// are: a get that raises is logged once and the channel read again (kernel/user_get.h). none: the
// reading ends.
std::optional<linkwell::ChanItem> next_item(TraderBackTestApi& s, kernel::UserGet& reader) {
  if (s.native_quote_get_) return s.native_quote_get_->chan().get();
  std::optional<linkwell::PyRef> got =
      reader.take(s.quote_queue, [&s] { return s.after_failed_get(); });
  if (!got) return std::nullopt;
  return linkwell::ChanItem(std::move(*got));
}

}  // namespace

void TraderBackTestApi::NewQuote() {
  // Nothing is taken before the login: the first quote keeps its place at the head of the
  // channel, and the replay waits on it.
  if (!login_bell.wait(is_login, [this] { return closing(); })) return;
  trader::market::LocalStamp now;
  trader::market::SpreadsByLeg spreads;
  std::set<std::string> reported, flagged;
  kernel::UserGet reader("_quote_queue", [this](const std::string& line) { log(line); });
  for (;;) {
    std::optional<linkwell::ChanItem> next = next_item(*this, reader);
    if (!next) return;
    linkwell::ChanItem& item = *next;
    QuoteChannelItem read;
    try {
      read = read_quote_item(item);
    } catch (const std::exception& e) {
      // A stray item (None, a text) is not the end of the quote thread.
      log(core::now_str() + " -回测行情无法读取,已跳过:" + e.what() + "\n");
      continue;
    }
    if (std::holds_alternative<Stop>(read)) return;
    if (std::holds_alternative<EndMarker>(read)) {
      end_delivered_ = true;
      delivery.ReqBack(end_marker_event(), kernel::Payload::Quote);
      continue;
    }
    BacktestQuote& q = std::get<BacktestQuote>(read);
    const std::string id = q.InstrumentID;
    now.set(std::time(nullptr));
    QuoteTaken t;
    {
      std::lock_guard lk(ledger.data_lock);
      t = take_quote(ledger, moments, rates, days, std::move(q), now, spreads);
      if (t.marked && t.marked->day_row) result_data.push_back(*t.marked->day_row);
    }
    if (t.fate == QuoteTaken::Fate::dropped) continue;
    if (t.fate == QuoteTaken::Fate::skipped) {
      if (reported.insert(id).second)
        log(core::now_str() + " -回测行情无法计算,已跳过:" + t.problem + "\n");
      continue;
    }
    for (const std::string& flag : t.flags)
      if (flagged.insert(flag).second) log(core::now_str() + " -" + flag + "\n");
    deliver_quote(t);
  }
}

void TraderBackTestApi::deliver_quote(QuoteTaken& t) {
  std::optional<kernel::Delivery::Targets> targets;
  {
    nb::gil_scoped_acquire gil;
    targets = delivery.resolve();
    if (t.marked && t.marked->chart) chart(*t.marked->chart);
  }
  if (t.marked) {
    push(*targets, kernel::Payload::Event,
         position_event(t.quote->InstrumentID, std::move(t.marked->position)));
    push(*targets, kernel::Payload::Event, account_event(std::move(t.marked->funds)));
  }
  push(*targets, kernel::Payload::Quote, quote_event(std::move(*t.quote)));
  for (BacktestQuote& spread : t.spreads)
    push(*targets, kernel::Payload::Quote, quote_event(std::move(spread)));
}

}  // namespace velmora::korvane::backtest
