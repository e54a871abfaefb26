/*
 * Fills in the derived fields of a replayed quote in place, from the measure the caller has
 * already resolved and the stored leg quotes.
 */
#include "korvane/rules/backtest/quote_enrichment.h"

#include <cmath>
#include <optional>

namespace velmora::korvane::backtest {

void enrich_quote(BacktestQuote& q, const market::Measure& m, const ledger::QuoteBook& quotes,
                  const market::LocalStamp& now) {
  if (m.legs) {
    // A NaN from the legs still overwrites the recorded price; only an empty optional leaves it
    // alone.
    if (std::optional<double> last = market::spread_last_price(*m.legs, quotes))
      q.LastPrice = *last;
  }
  const int VolumeMultiple = m.sizing->VolumeMultiple;
  q.price_decs = m.sizing->tick_decimals.value_or(market::price_decimals(m.sizing->PriceTick));
  q.ins_class = market::quote_class(*m.own, false);
  q.AveragePrice = VolumeMultiple == 0 ? NAN : market::average_price(q, VolumeMultiple, false);
  if (q.UpdateTime.empty()) q.UpdateTime = now.clock();
}

}  // namespace velmora::korvane::backtest
