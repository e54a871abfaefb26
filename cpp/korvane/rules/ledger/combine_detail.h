// A combination detail: one leg of exchange combination contracts under one combination id. Two
// things make one, an exchange's combining action over held contracts and an opening fill of a
// combination order; they differ only in where the leg's figures come from, so the record's
// fields are filled here once.
#pragma once

#include <string>

#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader::ledger {

// What differs with the maker of the detail.
struct CombineLeg {
  std::string ComTradeID;
  std::string CombInstrumentID;
  std::string InstrumentID;
  std::string TradeID;  // the open trade whose contracts the leg holds
  char Direction = '\0';
  int LegID = 0;
  int TotalAmt = 0;
  std::string OpenDate;
  std::string TradingDay;
  double MarginRateByMoney = 0.0;
  double MarginRateByVolume = 0.0;
  double Margin = 0.0;
  double ExchMargin = 0.0;
};

// The account fields (broker, investor, unit, exchange, hedge flag, settlement) come from the
// record that made the detail: the exchange's combination action or the opening trade.
template <class Maker>
CombineDetailRecord combine_detail(const Maker& made_by, CombineLeg leg) {
  CombineDetailRecord c{};
  c.BrokerID = made_by.BrokerID;
  c.ComTradeID = std::move(leg.ComTradeID);
  c.CombInstrumentID = std::move(leg.CombInstrumentID);
  c.Direction = leg.Direction;
  c.ExchMargin = leg.ExchMargin;
  c.ExchangeID = made_by.ExchangeID;
  c.HedgeFlag = made_by.HedgeFlag;
  c.InstrumentID = std::move(leg.InstrumentID);
  c.InvestUnitID = made_by.InvestUnitID;
  c.InvestorID = made_by.InvestorID;
  c.LegID = leg.LegID;
  c.LegMultiple = 1;
  c.Margin = leg.Margin;
  c.MarginRateByMoney = leg.MarginRateByMoney;
  c.MarginRateByVolume = leg.MarginRateByVolume;
  c.OpenDate = std::move(leg.OpenDate);
  c.SettlementID = made_by.SettlementID;
  c.TotalAmt = leg.TotalAmt;
  // The group number is the combination id's own number.
  c.TradeGroupID = static_cast<int>(blank_free_number(c.ComTradeID).value_or(0));
  c.TradeID = std::move(leg.TradeID);
  c.TradingDay = std::move(leg.TradingDay);
  return c;
}

}  // namespace velmora::korvane::trader::ledger
