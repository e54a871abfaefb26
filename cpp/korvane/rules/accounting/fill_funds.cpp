#include "korvane/rules/accounting/fill_funds.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "korvane/rules/accounting/marking.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/accounting/valuation.h"

namespace velmora::korvane::trader::accounting {

DetailSums detail_sums(const ledger::Ledger& books, bool lotless_profits) {
  DetailSums s;
  const ledger::DetailBook& details = books.PositionDetailDict;
  // The instruments without a record, in the order of their first details.
  std::vector<std::pair<std::size_t, std::string>> unvalued;
  details.each_key<ledger::ByInstrument>([&](const std::string& id) {
    if (!books.ProductPropertyDict.contains(id))
      unvalued.emplace_back(details.places_by(id).front(), id);
  });
  std::sort(unvalued.begin(), unvalued.end());
  for (auto& [place, id] : unvalued) s.unvalued.push_back(std::move(id));
  // Every futures detail's realised profit, closed ones included: the book keeps the sum.
  s.close_profit = details.tally<ledger::CloseProfitFold>().sum([&](const std::string& id) {
    const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(id);
    return ins && !ins->is_option();
  });
  // The open profits and values: a detail that holds neither lots nor an open profit adds
  // nothing to them (a plain 0.0 at most), so only those that do are read, in book order.
  for (std::size_t place : books.held_detail_places()) {
    const ledger::PositionDetailRecord& d = details.at(place);
    const ledger::InstrumentRecord* ins = books.ProductPropertyDict.find(d.InstrumentID);
    if (!ins) continue;
    if (!ins->is_option()) {
      // The lots are counted as the positions count them (TimeFirstVolume on DCE and GFEX), so
      // that the open profit and the close profit cover each lot once.
      const int lots = counts_time_first_volume(ins->ExchangeID) ? d.TimeFirstVolume : d.Volume;
      if (lots > 0 || lotless_profits) {
        s.position_profit += d.PositionProfitByDate;
        s.float_profit += d.PositionProfitByTrade;
      }
      continue;
    }
    if (d.Volume <= 0) continue;
    const double price = detail_price(d, books.Quote);
    const double sign = d.Direction == ctp::THOST_FTDC_D_Buy ? 1.0 : -1.0;
    const double M = ins->VolumeMultiple;
    s.option_value += d.Volume * M * price * sign;
    s.float_profit += d.Volume * M * (price - d.OpenPrice) * sign;
  }
  return s;
}

double premium_flow(const ledger::TradeRecord& t, const ledger::InstrumentRecord& ins) {
  if (!ins.is_option()) return 0.0;
  const double premium = t.Volume * ins.VolumeMultiple * t.Price;
  return t.Direction == ctp::THOST_FTDC_D_Buy ? -premium : premium;
}

void apply_fill_figures(ledger::AccountRecord& account, const FillCharges& charges,
                        const DetailSums& sums) {
  if (!account.ctp) return;
  ctp::CThostFtdcTradingAccountField& c = *account.ctp;
  c.FrozenMargin = charges.FrozenMargin;
  c.FrozenCommission = charges.FrozenCommission;
  c.CurrMargin = charges.CurrMargin;
  c.Commission += charges.commission;
  c.CloseProfit = sums.close_profit;
  c.PositionProfit = sums.position_profit;
  (account.profit ? *account.profit : account.profit.emplace()).float_profit = sums.float_profit;
}

void merge_answer_over_fills(ledger::AccountRecord& account, ledger::FundsOrder& order,
                             std::uint64_t seq, const ledger::AccountRecord* before) {
  order.answered = seq;
  std::erase_if(order.counted, [&](const ledger::FundsOrder::Counted& f) { return f.seq < seq; });
  if (order.counted.empty() || !before || !before->ctp || !account.ctp) return;
  const ctp::CThostFtdcTradingAccountField& b = *before->ctp;
  FillCharges again;
  again.FrozenMargin = b.FrozenMargin;
  again.FrozenCommission = b.FrozenCommission;
  again.CurrMargin = b.CurrMargin;
  for (const ledger::FundsOrder::Counted& f : order.counted) {
    again.commission += f.commission;
    again.cash_in += f.cash_in;
  }
  DetailSums left;
  left.close_profit = b.CloseProfit;
  left.position_profit = b.PositionProfit;
  left.float_profit = before->profit ? before->profit->float_profit : 0.0;
  left.option_value = before->market ? before->market->option_value : 0.0;
  apply_fill_funds(account, again, left);
}

void apply_fill_funds(ledger::AccountRecord& account, const FillCharges& charges,
                      const DetailSums& sums) {
  if (!account.ctp) return;
  apply_fill_figures(account, charges, sums);
  account.ctp->CashIn += charges.cash_in;
  write_funds(account, {.option_value = sums.option_value,
                        .position_profit = sums.position_profit,
                        .float_profit = sums.float_profit});
}

}  // namespace velmora::korvane::trader::accounting
