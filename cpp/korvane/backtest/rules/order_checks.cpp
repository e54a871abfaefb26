/*
 * Prices an order ticket and decides whether it may go through. order_price gives either a price
 * or a refusal; check_order is handed a price, looks up the instrument and its position, and sends
 * an opening order to the funds check and every other offset to the check of closable contracts.
 * Refusals come back as values, and the two exceptions expected from the position lookup are
 * turned into verdicts.
 */
#include "korvane/backtest/rules/order_checks.h"

#include <optional>
#include <stdexcept>

#include "korvane/backtest/rules/backtest_position.h"
#include "korvane/trader/accounting/position_terms.h"
#include "korvane/trader/entry/closable.h"
#include "korvane/trader/entry/funds_check.h"
#include "korvane/trader/entry/leg_checks.h"
#include "korvane/trader/entry/order_limits.h"

namespace velmora::korvane::backtest {

namespace {

// Compares the money one order needs with what the account has available. Contract size and margin
// ratios are replaced in local copies, so the instrument and position in the books keep their own
// figures.
entry::Verdict check_funds(ledger::Ledger& books, accounting::RateSource& rates,
                           const entry::OrderTicket& t, double price,
                           const ledger::InstrumentRecord& ins,
                           const ledger::PositionRecord& position) {
  const std::string& id = t.InstrumentID;
  // Counted in the contract size and at the margin ratio the fill will book.
  ledger::InstrumentRecord sized = ins;
  sized.VolumeMultiple = contract_size(books, id);
  ledger::PositionRecord rated = position;
  entry::LegCosts c;
  c.LastPrice = price;
  // The costs point at the local copies, so both must live until leg_need has returned. Rates
  // written to rated further down are seen through this pointer.
  c.leg = &sized;
  c.position = &rated;
  // An option brings its trade cost and leaves the copied margin ratios as they are; any other
  // instrument has all four ratios overwritten with those just looked up.
  if (ins.is_option()) {
    c.rates = accounting::option_commission_rates(rates, id);
    c.trade_cost = rates.option_trade_cost(id, price);
  } else {
    c.rates = rates.commission(id);
    const ledger::MarginRates m = rates.margin(id);
    rated.margin_rate_long = m.LongMarginRatioByMoney;
    rated.margin_rate_short = m.ShortMarginRatioByMoney;
    rated.margin_volume_long = m.LongMarginRatioByVolume;
    rated.margin_volume_short = m.ShortMarginRatioByVolume;
  }
  const double need = entry::leg_need(t, c);
  return entry::check_funds(need, entry::available_funds(books.AccountDict, 0.0, 0.0));
}

}  // namespace

OrderPrice order_price(const entry::OrderTicket& t, const accounting::QuoteLookup& quotes) {
  // A missing limit price passes, while NaN and infinity do not. Volume 0 at a price of 3500 is
  // refused, with NAN in place of the price.
  if (t.Volume <= 0 || (t.LimitPrice && !std::isfinite(*t.LimitPrice)))
    return {NAN, entry::order_refusal(":输入价格或下单数量错误")};
  if (t.LimitPrice) return {*t.LimitPrice, std::nullopt};
  std::optional<ledger::QuoteRecord> quote;
  // An empty lookup function is treated like an instrument without a quote: leg_cost_price then
  // gets a null pointer.
  if (std::optional<accounting::Quote> q = quotes ? quotes(t.InstrumentID) : std::nullopt) {
    quote.emplace();
    // Only the accounting part of the quote is filled in; the record's other members keep their
    // initial values.
    static_cast<accounting::Quote&>(*quote) = *q;
  }
  entry::LegPrice p = entry::leg_cost_price(t, t.InstrumentID, quote ? &*quote : nullptr);
  return {p.price, std::move(p.refusal)};
}

entry::Verdict check_order(ledger::Ledger& books, accounting::RateSource& rates,
                           const entry::OrderTicket& t, double price) {
  const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(t.InstrumentID);
  if (!ins) return entry::unknown_instrument(t.InstrumentID);
  ledger::PositionRecord* held = nullptr;
  try {
    // Held through a pointer because a reference bound inside the try block could not be used
    // after it.
    held = &position_of(books, rates, t.InstrumentID);
  } catch (const accounting::UnknownInstrument& e) {
    return entry::unknown_instrument(e.InstrumentID);  // a combination's leg
  } catch (const std::invalid_argument&) {
    return entry::unsplittable_combination(t.InstrumentID);
  }
  ledger::PositionRecord& position = *held;
  if (t.Offset == "Open") return check_funds(books, rates, t, price, *ins, position);
  // No order is ever working in a backtest: nothing holds any contracts of the side.
  position.long_frozen_today = position.long_frozen_his = 0;
  position.short_frozen_today = position.short_frozen_his = 0;
  return entry::check_closable(t, t.InstrumentID, position.ExchangeID, t.Direction, position);
}

}  // namespace velmora::korvane::backtest
