/*
 * Turns one accepted combining action into changes of the detail books. Every check that can
 * refuse the action comes before the first write, which is what leaves the books and the counter
 * alone on refusal. The candidates of both legs are then listed as keys, and each leg gives up
 * rtn.Volume contracts: move_to_leg shifts them between details, and combination_record makes the
 * matching combination detail. Both work from one copy of the plain detail, taken before it
 * changes.
 */
#include "korvane/rules/combinations/form_combination.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ctp/constants.h"
#include "korvane/rules/fills/release_legs.h"
#include "korvane/rules/ledger/close_order.h"
#include "korvane/rules/ledger/combine_detail.h"
#include "korvane/rules/ledger/keys.h"
#include "korvane/rules/market/comb_strategy.h"

namespace velmora::korvane::trader::combinations {

using ledger::CombineDetailRecord;
using ledger::PositionDetailRecord;

namespace {

// The combination id of the new records: the exchange's when it is new to the book.
std::optional<std::string> choose_id(const ledger::CombineDetailBook& combine_details,
                                     const std::string& given, long long& counter,
                                     std::string& refused) {
  // An id already in the book is not used again; the action then gets the next number, as it does
  // when no id is given. With the counter at 7, a new id "12" is kept as it is and raises the
  // counter to 12; the same "12" arriving again yields "13".
  std::set<std::string> held;
  for (const auto& [k, c] : combine_details) held.insert(c.ComTradeID);
  if (!given.empty() && !held.contains(given)) {
    std::optional<long long> n = ledger::blank_free_number(given);
    if (!n) {
      refused = "组合编号不是整数:" + given;
      return std::nullopt;
    }
    // The larger value is kept, so a low exchange id does not set the counter back to numbers
    // already given out.
    counter = std::max(counter, *n);
    return given;
  }
  return std::to_string(++counter);
}

struct Leg {
  std::vector<std::string> keys;  // plain details, oldest first
  // Contracts this leg still has to give up; each leg counts down on its own.
  int remaining = 0;
  int LegID = 0;
};

// Keys, not pointers: the candidates are consumed while the book gains leg details.
std::vector<std::string> keys_of(std::vector<const PositionDetailRecord*> picked) {
  std::vector<std::string> keys;
  for (const PositionDetailRecord* d : ledger::in_close_order(std::move(picked)))
    keys.push_back(ledger::mk_detail(*d));
  return keys;
}

// Moves q contracts of the plain detail d into its leg detail.
void move_to_leg(ledger::DetailBook& details, const PositionDetailRecord& d, int q,
                 ProfitShare rule) {
  PositionDetailRecord leg = d;
  leg.TradeType = ctp::THOST_FTDC_TRDT_CombinationDerived;
  // Made after TradeType is changed, so that it names the leg detail and not the plain one.
  const std::string leg_key = ledger::mk_detail(leg);
  // d is the caller's copy, so its Volume is still the one before the move, and the caller has
  // ruled out 0. A profit of 90 on 3 contracts passes on 60 when q is 2.
  const auto share = [&](double x) { return x / d.Volume * q; };
  if (details.contains(leg_key)) {
    details.update(leg_key, [&](PositionDetailRecord& r) {
      r.Volume += q;
      if (rule == ProfitShare::share) {
        r.PositionProfitByDate += share(d.PositionProfitByDate);
        r.PositionProfitByTrade += share(d.PositionProfitByTrade);
        r.CloseProfitByDate += share(d.CloseProfitByDate);
        r.CloseProfitByTrade += share(d.CloseProfitByTrade);
      }
    });
  } else {
    leg.TimeFirstVolume = 0;
    leg.Volume = q;
    // The margin of these contracts is worked out for the combination detail, so carrying it over
    // here as well would count it twice.
    leg.Margin = 0.0;
    leg.ExchMargin = 0.0;
    const bool shared = rule == ProfitShare::share;
    leg.PositionProfitByDate = shared ? share(d.PositionProfitByDate) : 0.0;
    leg.PositionProfitByTrade = shared ? share(d.PositionProfitByTrade) : 0.0;
    leg.CloseProfitByDate = shared ? share(d.CloseProfitByDate) : 0.0;
    leg.CloseProfitByTrade = shared ? share(d.CloseProfitByTrade) : 0.0;
    details.set(leg_key, std::move(leg));
  }
  details.update(ledger::mk_detail(d), [&](PositionDetailRecord& r) {
    // Each amount is divided by the Volume before the move, so Volume must be lowered last. An
    // amount of 90 on 3 contracts with q 2 drops to 30. A detail used up whole stays in the book
    // with Volume 0.
    const auto lose = [&](double& x) { x -= x / r.Volume * q; };
    lose(r.Margin);
    lose(r.ExchMargin);
    lose(r.PositionProfitByDate);
    lose(r.PositionProfitByTrade);
    lose(r.CloseProfitByDate);
    lose(r.CloseProfitByTrade);
    r.Volume -= q;
  });
}

CombineDetailRecord combination_record(const CombAction& rtn, const PositionDetailRecord& d,
                                       const std::string& ComTradeID, int LegID, int q,
                                       double multiple, const fills::LegRatios& rate) {
  // The money ratio applies to the contract's value, the volume ratio is an amount per contract.
  // At price 100, multiple 10, ratios 0.1 and 2, and q 3, Margin is (1000 * 0.1 + 2) * 3 = 306.
  // ExchMargin has no part per contract. The first leg's record carries the action's trading day,
  // the second's that of its detail.
  const double base = d.OpenPrice * multiple;
  return ledger::combine_detail(rtn, {.ComTradeID = ComTradeID,
                                      .CombInstrumentID = rtn.InstrumentID,
                                      .InstrumentID = d.InstrumentID,
                                      .TradeID = d.TradeID,
                                      .Direction = d.Direction,
                                      .LegID = LegID,
                                      .TotalAmt = q,
                                      .OpenDate = d.OpenDate,
                                      .TradingDay = LegID == 0 ? rtn.TradingDay : d.TradingDay,
                                      .MarginRateByMoney = rate.money,
                                      .MarginRateByVolume = rate.volume,
                                      .Margin = (base * rate.money + rate.volume) * q,
                                      .ExchMargin = base * rate.exchange * q});
}

}  // namespace

CombOutcome form_combination(ledger::DetailBook& details,
                             ledger::CombineDetailBook& combine_details, const CombAction& rtn,
                             long long& ComTradeID, const CombTerms& terms) {
  CombOutcome out;
  ledger::CombParts parts;
  try {
    parts = ledger::comb_parts(rtn.InstrumentID);
  } catch (const std::invalid_argument&) {
    out.refused = "组合合约代码无法拆分为策略和两腿:" + rtn.InstrumentID;
    return out;
  }
  // Three outcomes: no value for a strategy of unknown shape, otherwise whether leg two is held
  // against the action's direction or along with it.
  const std::optional<bool> opposite =
      market::leg_two_opposite(parts.strategy, terms.instruments(parts.leg_one));
  if (!opposite) {
    out.refused = "未知的组合策略,无法确定第二腿方向:" + rtn.InstrumentID;
    return out;
  }
  std::string why;
  // choose_id works on a copy, which is written back only once an id is settled.
  long long counter = ComTradeID;
  std::optional<std::string> id = choose_id(combine_details, rtn.ComTradeID, counter, why);
  if (!id) {
    out.refused = why;
    return out;
  }
  ComTradeID = counter;
  out.ComTradeID = *id;

  // These pointers hold only while the book is unchanged; keys_of turns them into keys before the
  // first move.
  std::vector<const PositionDetailRecord*> one, two;
  for (const auto& [k, v] : details) {
    if (v.TradeType == ctp::THOST_FTDC_TRDT_CombinationDerived || v.Volume == 0) continue;
    if (v.InstrumentID == parts.leg_one && v.Direction == rtn.Direction) {
      one.push_back(&v);
    } else if (v.InstrumentID == parts.leg_two &&
               (*opposite ? v.Direction != rtn.Direction : v.Direction == rtn.Direction)) {
      two.push_back(&v);
    }
  }
  // Both legs start from the full rtn.Volume, since each combined contract takes one contract of
  // either leg.
  Leg legs[2] = {{keys_of(std::move(one)), rtn.Volume, 0},
                 {keys_of(std::move(two)), rtn.Volume, 1}};
  const ProfitShare rule = profit_share(rtn.ExchangeID);
  for (Leg& leg : legs) {
    for (const std::string& key : leg.keys) {
      // Looked up afresh for every key, because the moves before it have changed the book.
      const PositionDetailRecord* found = details.find(key);
      if (!found || found->Volume == 0) continue;
      if (leg.remaining <= 0) break;
      const PositionDetailRecord d = *found;  // the book changes below
      const ledger::InstrumentRecord* ins = terms.instruments(d.InstrumentID);
      // Tested before anything moves, so a detail without instrument record stays whole and
      // remaining is not reduced for it.
      if (!ins) {
        out.skipped.push_back("持仓明细" + key + ":缺少合约" + d.InstrumentID + "的属性,未组合");
        continue;
      }
      // An action of 5 over details of 3 and 4 contracts takes 3, then 2, and leaves 2 in the
      // second.
      const int q = std::min(d.Volume, leg.remaining);
      const fills::LegRatios rate =
          fills::leg_ratios(d.InstrumentID, d.Direction, d, *ins, terms.margins);
      const double multiple = ins->VolumeMultiple;
      move_to_leg(details, d, q, rule);
      CombineDetailRecord c = combination_record(rtn, d, *id, leg.LegID, q, multiple, rate);
      // The key first: the record is moved into the book.
      const std::string combin_key = ledger::mk_combin(c);
      combine_details.set(combin_key, std::move(c));
      leg.remaining -= q;
    }
  }
  return out;
}

}  // namespace velmora::korvane::trader::combinations
