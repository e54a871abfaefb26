/*
 * Takes a request through its checks and hands it to the port only when none refuses.
 * place_live_order settles the instrument and the required keys, since check_order and its reads
 * rely on both, and each later step runs only if the earlier ones passed.
 */
#include "korvane/rules/entry/live_entry.h"

#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "korvane/rules/entry/entry_request.h"
#include "korvane/rules/entry/live_leg_checks.h"
#include "korvane/rules/entry/order_limits.h"
#include "korvane/rules/entry/self_trade.h"

namespace velmora::korvane::trader::entry {

namespace {

// The checks after the instrument's: a refusal, or none when the order goes to the port.
Verdict check_order(const core::NamedValues& i, LiveEntryBooks& books, const OrderRequest& o,
                    const ledger::InstrumentRecord& ins) {
  // The dereference relies on place_live_order having found an instrument, which it looks up only
  // for an id held as text.
  const std::string& id = *i.text("InstrumentID");
  const std::optional<ledger::QuoteRecord> quote = books.quote(id);
  // Without a quote there are no limits to test a price against, nor a best price.
  if (!quote) return no_quote(id);
  if (auto r = check_parameters(o.t, o.volume_is_integer, o.volume_text, ins, *quote,
                                o.price_text))
    return r;
  if (o.market) {
    if (auto r = check_market_order(o.t, ins)) return r;
  } else {
    if (auto r = check_limit_order(o.t, ins, *quote)) return r;
    // The key is certain to be present because missing_read_key has already run; ctp_error below
    // is optional and so is tested for null.
    if (core::truthy(*i.find("avoid_self_trade"))) {
      if (auto r = check_self_trade(o.t, books.orders(self_trade_filter(o.t)), *quote)) return r;
    }
  }
  const core::Value* skip = i.find("ctp_error");
  return check_live_legs(books, o.t, ins, skip && core::truthy(*skip));
}

}  // namespace

EntryOutcome place_live_order(core::NamedValues& i, const core::UnfitValues& unfit,
                              LiveEntryBooks& books, OrderPort& port) {
  if (auto r = refuse_bad_text(order_label, insert_keys, unfit)) return *r;
  const core::Value* idv = i.find("InstrumentID");
  if (!idv) return missing_key(order_label, "InstrumentID");
  std::optional<ledger::InstrumentRecord> ins;
  // An id that is not text never reaches the book and is refused as an unknown instrument, shown
  // in its printed form.
  if (const std::string* id = std::get_if<std::string>(idv)) ins = books.instrument(*id);
  if (!ins) return unknown_instrument(text_of(*idv));
  i.set("wait_return", true);
  if (auto r = missing_read_key(order_label, insert_keys, i)) return *r;
  const OrderRequest o = read_order(i, unfit);
  if (auto r = check_order(i, books, o, *ins)) return *r;
  // Only a market order can arrive without a price, as check_limit_order refuses that; the port
  // then gets NaN.
  return port.place(o.t, o.t.LimitPrice.value_or(NAN));
}

}  // namespace velmora::korvane::trader::entry
