#include "korvane/rules/accounting/marking.h"

#include <cmath>
#include <optional>
#include <utility>

#include "ctp/constants.h"
#include "korvane/rules/accounting/position_marks.h"
#include "korvane/rules/accounting/position_terms.h"
#include "korvane/rules/accounting/valuation.h"
#include "korvane/rules/market/spread.h"

namespace velmora::korvane::trader::accounting {

using ledger::InstrumentRecord;
using ledger::PositionDetailRecord;
using ledger::PositionRecord;
using ledger::QuoteRecord;

namespace {

double direction_sign(char Direction) { return Direction == ctp::THOST_FTDC_D_Buy ? 1.0 : -1.0; }

}  // namespace

double mark_price(const ctp::CThostFtdcDepthMarketDataField& q) {
  return market::within_limits(q.LastPrice, q.LowerLimitPrice, q.UpperLimitPrice)
             ? q.LastPrice
             : q.PreSettlementPrice;
}

void mark_details(ledger::DetailBook& details, const std::string& InstrumentID,
                  const std::string& ExchangeID, double P, int mult,
                  const std::string& TradingDay) {
  const bool first_volume = counts_time_first_volume(ExchangeID);
  // Only the details that hold lots or an open profit: marking leaves every other one as it is
  // (no lots, both profits a plain 0.0), and the day's closed details are most of the book. Their
  // places are taken first, as a detail marked down to nothing leaves them.
  const std::vector<std::size_t> held = details.places_by<ledger::HeldByInstrument>(InstrumentID);
  for (std::size_t place : held) {
    details.update_at(place, [&](PositionDetailRecord& d) {
      const int volume = first_volume ? d.TimeFirstVolume : d.Volume;
      if (volume <= 0) {
        d.PositionProfitByDate = d.PositionProfitByTrade = 0.0;
        return;
      }
      const double dr = direction_sign(d.Direction);
      const double base = d.OpenDate == TradingDay ? d.OpenPrice : d.LastSettlementPrice;
      d.PositionProfitByDate = (P - base) * volume * mult * dr;
      d.PositionProfitByTrade = (P - d.OpenPrice) * volume * mult * dr;
    });
  }
}

void write_funds(ledger::AccountRecord& a, const FundsTotals& t) {
  if (!a.ctp) return;
  ctp::CThostFtdcTradingAccountField& c = *a.ctp;
  ledger::MarketValue& market = a.market ? *a.market : a.market.emplace();
  market.option_value = t.option_value;
  market.OptionValue = t.option_value;
  c.PositionProfit = t.position_profit;
  (a.profit ? *a.profit : a.profit.emplace()).float_profit = t.float_profit;
  const double static_balance = a.stamp ? a.stamp->static_balance : 0.0;
  c.Balance = static_balance + c.PositionProfit + c.CloseProfit + c.CashIn - c.Commission;
  // A gain not yet realised is no money to trade with; a loss is one less.
  const double gain = c.PositionProfit < 0.0 ? 0.0 : c.PositionProfit;
  c.Available = c.Balance - gain - c.CurrMargin - c.FrozenMargin - c.FrozenCommission -
                c.FrozenCash - c.DeliveryMargin;
  market.market_balance = c.Balance + market.option_value;
  (a.risk ? *a.risk : a.risk.emplace()).risk_ratio =
      c.Balance != 0.0 ? c.CurrMargin / c.Balance : 0.0;
  market.market_risk_ratio =
      market.market_balance != 0.0 ? c.CurrMargin / market.market_balance : 0.0;
}

// ---- FundsMarks

bool FundsMarks::current(const ledger::Ledger& books) const {
  return books.PositionDetailDict.generation() == generation_ && books.Quote.size() == quotes_ &&
         books.ProductPropertyDict.size() == instruments_;
}

FundsMarks::Row FundsMarks::row_of(const PositionDetailRecord& d, const ledger::Ledger& books) {
  Row row;
  // The day's closed details, most of the book, hold nothing either way: no look-up for them.
  if (d.Volume <= 0 && d.TimeFirstVolume <= 0) return row;
  const InstrumentRecord* ins = books.ProductPropertyDict.find(d.InstrumentID);
  // A future's lots as its position and its marking count them (TimeFirstVolume on DCE and
  // GFEX): a lot the close left there is valued here, a lot counted on another detail is not.
  const bool first_volume =
      ins && !ins->is_option() && counts_time_first_volume(ins->ExchangeID);
  if ((first_volume ? d.TimeFirstVolume : d.Volume) <= 0) return row;
  if (!ins) {
    if (unvalued_seen_.insert(d.InstrumentID).second) unvalued_.push_back(d.InstrumentID);
    return row;
  }
  if (!ins->is_option()) {
    row.kind = Kind::plain;
    row.value = d.PositionProfitByDate;
    row.profit = d.PositionProfitByTrade;
    return row;
  }
  const double price = detail_price(d, books.Quote);
  const double dr = direction_sign(d.Direction);
  const int lots = d.Volume * ins->VolumeMultiple;
  row.kind = Kind::option;
  row.value = lots * price * dr;
  row.profit = lots * (price - d.OpenPrice) * dr;
  return row;
}

void FundsMarks::rebuild(const ledger::Ledger& books) {
  rows_.clear();
  places_.clear();
  for (std::size_t place : books.held_detail_places()) {
    const PositionDetailRecord& d = books.PositionDetailDict.at(place);
    rows_[place] = row_of(d, books);
    places_[d.InstrumentID].push_back(place);
  }
}

void FundsMarks::refresh(const ledger::Ledger& books, const std::string& InstrumentID,
                         bool was_current) {
  const ledger::DetailBook& details = books.PositionDetailDict;
  if (!was_current || details_ != details.size()) {
    rebuild(books);
  } else {
    // Only the quote thread changed the details since: this instrument's, by marking them.
    if (auto it = places_.find(InstrumentID); it != places_.end()) {
      for (std::size_t place : it->second) rows_.erase(place);
      places_.erase(it);
    }
    const std::vector<std::size_t>& held =
        details.places_by<ledger::HeldByInstrument>(InstrumentID);
    for (std::size_t place : held) rows_[place] = row_of(details.at(place), books);
    if (!held.empty()) places_[InstrumentID] = held;
  }
  generation_ = details.generation();
  quotes_ = books.Quote.size();
  instruments_ = books.ProductPropertyDict.size();
  details_ = details.size();
}

std::vector<std::string> FundsMarks::take_unvalued() { return std::exchange(unvalued_, {}); }

FundsTotals FundsMarks::totals() const {
  FundsTotals t;
  for (const auto& [place, r] : rows_) {
    if (r.kind == Kind::plain) {
      t.position_profit += r.value;
      t.float_profit += r.profit;
    } else if (r.kind == Kind::option) {
      t.option_value += r.value;
      t.float_profit += r.profit;
    }
  }
  return t;
}

// ---- the marking step

bool mark_to_quote(ledger::Ledger& books, FundsMarks& funds, const QuoteRecord& q, int mult,
                   const std::string& TradingDay) {
  const std::string& id = q.InstrumentID;
  const bool was_current = funds.current(books);
  PositionRecord* p = books.Position.find(id);
  const InstrumentRecord* ins = books.ProductPropertyDict.find(id);
  if (!p || !ins) {
    // Nothing held is marked, yet an option's value follows its quote.
    funds.refresh(books, id, was_current);
    return false;
  }
  // The cached record: an instrument at its mark price, a spread at its
  // legs' spread quote, each leg at its own contract size.
  mark_position(books, id);
  if (!market::is_spread(id) && !ins->is_option())
    mark_details(books.PositionDetailDict, id, q.ExchangeID, mark_price(q), mult, TradingDay);
  funds.refresh(books, id, was_current);
  write_funds(books.AccountDict, funds.totals());
  return true;
}

}  // namespace velmora::korvane::trader::accounting
