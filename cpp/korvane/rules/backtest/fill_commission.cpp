#include "korvane/rules/backtest/fill_commission.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "ctp/constants.h"
#include "korvane/rules/accounting/close_today_split.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/accounting/trade_charge.h"

namespace velmora::korvane::backtest {

namespace {

// A close off SHFE and INE: its part of the split of the side it closes, as the trade book
// counted it when the fill came, or else by a replay of the instrument's trades.
double split_close(const ledger::TradeBook& trades, const ledger::TradeRecord& trade,
                   double VolumeMultiple, const ledger::CommissionRates& m) {
  const std::size_t at = trades.place_of(trade.trade_id);
  if (at != ledger::TradeBook::npos)
    if (std::optional<long long> today = trades.tally<ledger::CloseSplitTally>().today_before(at))
      return accounting::split_close_commission(trades.at(at), *today, VolumeMultiple, m);
  std::vector<const ledger::TradeRecord*> instrument;
  const ledger::TradeRecord* stored = at == ledger::TradeBook::npos ? nullptr : &trades.at(at);
  for (const ledger::TradeRecord* t : trades.find_by<ledger::ByInstrument>(trade.InstrumentID))
    if (!accounting::flags_close_today(t->ExchangeID)) instrument.push_back(t);
  // A sell closes the side that buys opened.
  const char opens =
      trade.Direction == ctp::THOST_FTDC_D_Buy ? ctp::THOST_FTDC_D_Sell : ctp::THOST_FTDC_D_Buy;
  for (const accounting::CloseCharge& c :
       accounting::close_charges(instrument, opens, ctp::THOST_FTDC_OF_Open, VolumeMultiple, m))
    if (c.trade == stored) return c.commission;
  return 0.0;
}

}  // namespace

double fill_commission(const ledger::TradeBook& trades, const ledger::TradeRecord& trade,
                       const ledger::InstrumentRecord& ins, accounting::RateSource& rates) {
  const ledger::CommissionRates m =
      accounting::trade_commission_rates(rates, ins, trade.InstrumentID);
  if (std::optional<double> own = accounting::own_commission(trade, ins.VolumeMultiple, m))
    return *own;
  return split_close(trades, trade, ins.VolumeMultiple, m);
}

}  // namespace velmora::korvane::backtest
