#include "korvane/sessions/live/quote_consumer.h"

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/record_py.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/kernel/python_calls.h"
#include "korvane/kernel/quote_messages.h"
#include "korvane/kernel/serve_channel.h"
#include "korvane/kernel/user_channel.h"
#include "korvane/kernel/user_get.h"
#include "korvane/rules/accounting/quote_desk.h"
#include "korvane/rules/ledger/ordered_map.h"
#include "korvane/sessions/requests/kw_values.h"
#include "korvane/sessions/live/sendreq.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;
using ledger::QuoteRecord;

namespace {

using QuotePtr = std::shared_ptr<const QuoteRecord>;

// ---- where the pushes go

// A push on a channel of the user's, on the quote thread, which holds no GIL. A channel that
// fails is the user's: it is logged, and the next tick still comes.
void put(TraderApi& s, const UserChannel& c, const linkwell::NativePtr& m) {
  try {
    c.put(m);
  } catch (const std::exception& e) {
    s.log(core::now_str() + " -行情无法送达用户通道:" + e.what() + "\n", false);
  }
}

// Resolved once, when the thread starts serving: the user's Notify channels
// (pushes are made only when it has "rtn_queue") and the market-data
// channels.
struct Deliveries {
  Delivery::Targets user;
  std::vector<UserChannel> market_data;

  const UserChannel* rtn() const { return user.channel(Payload::Event); }
  // None with rtn given: "quote_queue" is missing.
  const UserChannel* quote() const { return user.channel(Payload::Quote); }
};

Deliveries resolve(TraderApi& s) {
  nb::gil_scoped_acquire gil;
  try {
    Deliveries d;
    d.user = s.delivery.resolve();
    nb::object md = s.MarketDataqueue.get();
    if (md.is_valid() && !md.is_none())
      for (nb::handle c : md) d.market_data.push_back(UserChannel::of(c));
    return d;
  } catch (nb::python_error& e) {
    throw std::runtime_error(python_error_text(e));
  }
}

// ---- the quote channel

class QuoteInput {
 public:
  explicit QuoteInput(TraderApi& s)
      : s_(s), reader_("quote_queue", [&s](const std::string& line) { s.log(line); }) {
    nb::gil_scoped_acquire gil;
    native_ = native_channel(s.quote_queue.get(), "get");
  }

  // The next item, waiting for it; none once the session closes while the user's channel
  // fails. From our own channel the ticks that queued up while the thread was busy are taken
  // together, one wake-up for them all.
  std::optional<Item> next() {
    if (!native_) {
      std::optional<linkwell::PyRef> got = reader_.take(s_.quote_queue, [this] {
        return s_.closing() || s_.released() ? GetFailed::Stop : GetFailed::ReadAgain;
      });
      if (!got) return std::nullopt;
      return Item(std::move(*got));
    }
    if (batch_.empty()) batch_ = native_->chan().take_batch_until(std::nullopt);
    Item item = std::move(batch_.front());
    batch_.pop_front();
    return item;
  }

  // The next item when one is there. A user's channel that fails counts as empty meanwhile.
  std::optional<Item> poll() {
    if (native_) {
      if (!batch_.empty()) {
        Item item = std::move(batch_.front());
        batch_.pop_front();
        return item;
      }
      return native_->chan().get_until(linkwell::Clock::now());
    }
    std::string error;
    {
      nb::gil_scoped_acquire gil;
      try {
        nb::object chan = s_.quote_queue.get();
        if (nb::cast<bool>(chan.attr("empty")())) return std::nullopt;
        return Item(linkwell::PyRef(chan.attr("get")()));
      } catch (nb::python_error& e) {
        error = python_error_text(e);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    reader_.failed(error);
    return std::nullopt;
  }

  // The items taken behind the stop item go back on the channel, first, for its next reader.
  void give_back() {
    if (!native_) return;
    for (Item& item : batch_) native_->chan().put_ahead_until(item, std::nullopt);
    batch_.clear();
  }

 private:
  TraderApi& s_;
  UserGet reader_;
  linkwell::ThreadChan* native_ = nullptr;  // the session keeps the channel alive
  std::deque<Item> batch_;
};

enum class Kind { stop, tick, other };

// What an item is: the stop item, a tick (read into q), or something else
// (shown for the log).
Kind read(Item& item, QuoteRecord& q, std::string& shown) {
  if (item.is_native()) {
    if (const QuoteRecord* r = quote_of(*item.native())) {
      q = *r;
      return Kind::tick;
    }
    if (is_text(item, "exception")) return Kind::stop;
    shown = item_text(item);
    return Kind::other;
  }
  nb::gil_scoped_acquire gil;
  nb::object obj = std::move(item).to_python();
  if (is_py_text(obj, "exception")) return Kind::stop;
  try {
    if (nb::isinstance<nb::dict>(obj)) {
      core::from_dict(obj, q);
      return Kind::tick;
    }
    shown = nb::cast<std::string>(nb::repr(obj));
  } catch (nb::python_error& e) {
    shown = python_error_text(e);
  } catch (const std::exception& e) {
    PyErr_Clear();
    shown = e.what();
  }
  return Kind::other;
}

// Until the session logs in, each item taken is handed to keep(). False when the stop item came
// meanwhile.
template <class Keep>
bool hold_until_login(TraderApi& s, QuoteInput& input, Keep&& keep) {
  while (!s.is_login && !s.released()) {
    while (std::optional<Item> item = input.poll()) {
      if (is_text(*item, "exception")) {
        input.give_back();
        return false;
      }
      keep(std::move(*item));
    }
    s.login_bell.pause(s.is_login, [&s] { return s.released(); });
  }
  return true;
}

// Before the first login the ticks are kept, in the order they came, and
// handled as soon as it completes. False when the stop item came meanwhile.
bool hold_until_first_login(TraderApi& s, QuoteInput& input, std::deque<Item>& held) {
  return hold_until_login(s, input, [&held](Item item) { held.push_back(std::move(item)); });
}

// Logged out again after a drop: the market-data side sends a tick only when it shows something
// new, so a tick lost now would leave the book on the old price until the instrument quotes
// again. The newest tick of each instrument is kept (one per instrument however long the outage,
// in the order the instruments first came) and put in held for the next login, to be handled
// as the ticks held before the first login are. first: the tick taken, if it was one; the items
// still in held came after it. Anything else taken meanwhile is dropped, and so is everything
// once the session is released, since no login follows. False when the stop item came
// meanwhile.
bool hold_newest_until_login(TraderApi& s, QuoteInput& input, std::optional<QuoteRecord> first,
                             std::deque<Item>& held) {
  ledger::OrderedMap<QuoteRecord> newest;
  auto keep = [&newest](Item item) {
    QuoteRecord q;
    std::string shown;
    if (read(item, q, shown) != Kind::tick) return;
    const std::string id = q.InstrumentID;
    newest.set(id, std::move(q));
  };
  if (first) {
    const std::string id = first->InstrumentID;
    newest.set(id, std::move(*first));
  }
  for (Item& item : held) keep(std::move(item));
  held.clear();
  if (!hold_until_login(s, input, keep)) return false;
  if (!s.is_login) return true;
  for (auto& [id, q] : newest) held.push_back(Item(quote_message(std::move(q))));
  return true;
}

// ---- one tick

class QuoteThread {
 public:
  explicit QuoteThread(TraderApi& s) : s_(s), out_(resolve(s)) {}

  // True when the tick was stored.
  bool take(QuoteRecord&& q) {
    std::string problem;
    std::vector<std::string> unvalued;
    QuotePtr quote;
    std::vector<QuotePtr> spreads;
    const std::string id = q.InstrumentID;
    {
      std::lock_guard lk(s_.ledger.data_lock);
      accounting::QuoteDesk::Taken t = desk_.take(s_.ledger, std::move(q), std::time(nullptr));
      if (t.fate == accounting::QuoteDesk::Fate::dropped) return false;
      if (t.fate == accounting::QuoteDesk::Fate::skipped) {
        problem = std::move(t.problem);
      } else {
        if (out_.quote() || !out_.market_data.empty())
          quote = std::make_shared<const QuoteRecord>(*t.stored);
        if (out_.quote()) {
          for (const std::string& sp : t.spreads)
            spreads.push_back(std::make_shared<const QuoteRecord>(*s_.ledger.Quote.find(sp)));
        }
        if (t.marked && out_.rtn()) push_marks(id);
        unvalued = std::move(t.unvalued);
      }
    }
    for (const std::string& u : unvalued)
      s_.log(core::now_str() + " -持仓明细的合约" + u + "不在合约表中,资金不计其盈亏\n");
    if (!problem.empty()) {
      skip(id, problem);
      return false;
    }
    if (out_.rtn()) {
      if (out_.quote()) {
        put(s_, *out_.quote(), std::make_shared<const QuoteMessage>(quote, true));
        for (QuotePtr& sp : spreads)
          put(s_, *out_.quote(), std::make_shared<const QuoteMessage>(std::move(sp), true));
      } else {
        quote_channel_missing();
      }
    }
    if (!out_.market_data.empty()) {
      auto msg = std::make_shared<const QuoteMessage>(std::move(quote), false);
      for (const UserChannel& md : out_.market_data) put(s_, md, msg);
    }
    return true;
  }

  // The silent funds query, at most once per interval while ticks come.
  void query_funds_when_due() {
    const auto now = std::chrono::steady_clock::now();
    const double since = std::chrono::duration<double>(now - funds_asked_).count();
    if (!(since > core::settings().funds_query_interval)) return;
    funds_asked_ = now;
    auto kw = std::make_shared<Request>();
    kw->no_back = kw->no_log = true;
    requests::set(kw->params, "no_back", true);
    requests::set(kw->params, "no_log", true);
    sendreq(s_, "ReqQryTradingAccount", kw);
  }

  void log_unreadable(const std::string& shown) {
    s_.log(core::now_str() + " -行情队列收到无法处理的数据,已忽略:" + shown + "\n");
  }

 private:
  // The position record and the funds as marked, under data_lock.
  void push_marks(const std::string& id) {
    put(s_, *out_.rtn(), position_event(id, *s_.ledger.Position.find(id)));
    put(s_, *out_.rtn(), account_event(s_.ledger.AccountDict));
  }

  // A tick that cannot be completed is passed over; its instrument is named
  // in the log once.
  void skip(const std::string& id, const std::string& problem) {
    if (!skipped_.insert(id).second) return;
    s_.log(core::now_str() + " -行情" + id + "无法处理,已跳过:" + problem + "\n");
  }

  void quote_channel_missing() {
    if (quote_missing_reported_) return;
    quote_missing_reported_ = true;
    if (const char* key = out_.user.missing(Payload::Quote)) s_.delivery.report_missing(key);
  }

  TraderApi& s_;
  const Deliveries out_;
  accounting::QuoteDesk desk_;
  std::set<std::string> skipped_;
  bool quote_missing_reported_ = false;
  std::chrono::steady_clock::time_point funds_asked_ = std::chrono::steady_clock::now();
};

}  // namespace

void serve_quotes(TraderApi& s) {
  QuoteInput input(s);
  std::deque<Item> held;
  if (!hold_until_first_login(s, input, held)) return;
  QuoteThread thread(s);
  for (;;) {
    std::optional<Item> next = [&]() -> std::optional<Item> {
      if (held.empty()) return input.next();
      Item first = std::move(held.front());
      held.pop_front();
      return first;
    }();
    // The user's channel failed, and the session is closing.
    if (!next) return;
    Item item = std::move(*next);
    QuoteRecord q;
    std::string shown;
    const Kind kind = read(item, q, shown);
    if (kind == Kind::stop) {
      input.give_back();
      return;
    }
    if (!s.is_login) {
      std::optional<QuoteRecord> first;
      if (kind == Kind::tick) first = std::move(q);
      if (!hold_newest_until_login(s, input, std::move(first), held)) return;
      continue;
    }
    if (kind == Kind::other) {
      thread.log_unreadable(shown);
      continue;
    }
    if (thread.take(std::move(q))) thread.query_funds_when_due();
  }
}

}  // namespace velmora::korvane::trader
