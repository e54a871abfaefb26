#include "korvane/rules/backtest/order_checks.h"

#include <optional>
#include <stdexcept>

#include "core/repr.h"
#include "korvane/rules/backtest/backtest_position.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/entry/closable.h"
#include "korvane/rules/entry/funds_check.h"
#include "korvane/rules/entry/leg_checks.h"
#include "korvane/rules/entry/order_limits.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::backtest {

namespace {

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
  // A spread sold at a negative price holds margin on the price's size, as its fill books it.
  c.LastPrice = std::abs(price);
  c.leg = &sized;
  c.position = &rated;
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

// Whether the fill's money (price x volume x contract size) is a finite number; an instrument
// whose size cannot be had is left to check_order to refuse.
bool finite_value(const ledger::Ledger& books, const entry::OrderTicket& t, double price) {
  int size = 0;
  try {
    size = contract_size(books, t.InstrumentID);
  } catch (const accounting::UnknownInstrument&) {
    return true;
  } catch (const std::invalid_argument&) {
    return true;
  }
  return std::isfinite(price * t.Volume * size);
}

}  // namespace

entry::Verdict check_side_and_exchange(const ledger::Ledger& books, const entry::OrderTicket& t,
                                       const ledger::InstrumentRecord& ins) {
  // The exchange is not a field a backtest needs: an instrument whose information names none
  // cannot tell an order's exchange wrong, so only its side is checked.
  const bool listed = ins.ExchangeID.empty() ? entry::known_direction(t.Direction)
                                             : entry::names_side_and_exchange(t, ins);
  if (listed) return std::nullopt;
  const ledger::QuoteRecord* quote = books.Quote.find(t.InstrumentID);
  return entry::bad_parameters(t, core::repr_int(t.Volume), ins,
                               quote ? *quote : ledger::QuoteRecord{});
}

OrderPrice order_price(const ledger::Ledger& books, const entry::OrderTicket& t,
                       const accounting::QuoteLookup& quotes) {
  if (t.Volume <= 0) return {NAN, entry::bad_price_or_volume()};
  std::optional<ledger::QuoteRecord> quote;
  if (std::optional<accounting::Quote> q = quotes ? quotes(t.InstrumentID) : std::nullopt) {
    quote.emplace();
    static_cast<accounting::Quote&>(*quote) = *q;
  }
  double price = NAN;
  if (t.LimitPrice) {
    price = *t.LimitPrice;
  } else {
    entry::LegPrice p = entry::leg_cost_price(t, t.InstrumentID, quote ? &*quote : nullptr);
    if (p.refusal) return {p.price, std::move(p.refusal)};
    price = p.price;
  }
  const bool spread = trader::market::is_spread(t.InstrumentID);
  if (!std::isfinite(price) || (!spread && price <= 0.0) || !finite_value(books, t, price))
    return {price, entry::bad_price_or_volume()};
  if (quote)
    if (entry::Verdict r = entry::check_limit_band(price, *quote)) return {price, std::move(r)};
  return {price, std::nullopt};
}

entry::Verdict check_order(ledger::Ledger& books, accounting::RateSource& rates,
                           const entry::OrderTicket& t, double price) {
  const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(t.InstrumentID);
  if (!ins) return entry::unknown_instrument(t.InstrumentID);
  ledger::PositionRecord* held = nullptr;
  try {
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
