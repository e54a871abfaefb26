/*
 * Supplies the steps a close is built from: the exchange's rule, the candidates in close order,
 * and the passes that consume them. Candidates are handed over as book keys, and each pass looks
 * its records up again, so it works on what earlier passes left. The volume still to close is
 * threaded through the passes: each takes it as an argument and returns what is left. Detail
 * records are changed through the book's update, combination records in place.
 */
#include "korvane/rules/fills/close_passes.h"

#include <algorithm>
#include <unordered_map>

#include "ctp/constants.h"
#include "korvane/rules/fills/close_fill.h"
#include "korvane/rules/ledger/close_order.h"
#include "korvane/rules/ledger/keys.h"

namespace velmora::korvane::trader::fills {

using ledger::CombineDetailRecord;
using ledger::PositionDetailRecord;

CloseRules close_rules(const std::string& ExchangeID) {
  if (ExchangeID == "SHFE" || ExchangeID == "INE") return CloseRules::ShfeLike;
  if (ExchangeID == "CFFEX") return CloseRules::Cffex;
  if (ExchangeID == "DCE" || ExchangeID == "GFEX") return CloseRules::DceLike;
  if (ExchangeID == "CZCE") return CloseRules::Czce;
  return CloseRules::None;
}

// A force close ("2") names no day: like "5" and "6" it takes lots in the close-matching order,
// so the position it closed does not stay in the books.
bool day_admits(char OffsetFlag, bool opened_today) {
  switch (OffsetFlag) {
    case ctp::THOST_FTDC_OF_CloseToday:
      return opened_today;
    case ctp::THOST_FTDC_OF_Close:
    case ctp::THOST_FTDC_OF_CloseYesterday:
      return !opened_today;
    case ctp::THOST_FTDC_OF_ForceClose:
    case ctp::THOST_FTDC_OF_ForceOff:
    case ctp::THOST_FTDC_OF_LocalForceClose:
      return true;
    default:
      return false;
  }
}

// Today is decided by plain text equality, so both dates must be written in the same form; any
// difference counts as an earlier day.
bool date_admits(char OffsetFlag, const std::string& OpenDate, const std::string& TradingDay) {
  return day_admits(OffsetFlag, OpenDate == TradingDay);
}

DetailCandidates detail_candidates(const ledger::DetailBook& details,
                                   const std::string& InstrumentID, char Direction,
                                   const std::function<bool(const std::string&)>& admitted) {
  // The ranking works on record pointers while the passes need keys, so this map leads from each
  // pointer back to its key.
  std::unordered_map<const PositionDetailRecord*, std::string> key_of;
  std::vector<const PositionDetailRecord*> all, single;
  // Only the details that hold anything: the day's closed ones hold no lot to take.
  for (std::size_t place : details.places_by<ledger::HeldByInstrument>(InstrumentID)) {
    const PositionDetailRecord* d = &details.at(place);
    // The two lot counts are consumed by separate passes, so a detail with one of them at 0 may
    // still be needed for the other; detail_pass skips it where its own field is 0.
    if (d->Volume + d->TimeFirstVolume == 0 || d->Direction == Direction || !admitted(d->OpenDate))
      continue;
    key_of.emplace(d, details.key_at(place));
    all.push_back(d);
    // Leg details are left out of single because their Volume has to be closed together with the
    // combination record that holds them.
    if (d->TradeType != ctp::THOST_FTDC_TRDT_CombinationDerived) single.push_back(d);
  }
  const auto keys = [&](const std::vector<const PositionDetailRecord*>& ds) {
    std::vector<std::string> out;
    for (const PositionDetailRecord* d : ledger::in_close_order(ds)) out.push_back(key_of.at(d));
    return out;
  };
  return {keys(all), keys(single)};
}

int combined_lots(const ledger::DetailBook& details, const std::string& InstrumentID,
                  char Direction) {
  int lots = 0;
  for (std::size_t place : details.places_by<ledger::HeldByInstrument>(InstrumentID)) {
    const PositionDetailRecord& d = details.at(place);
    // No open date is tested here, and details without positive Volume are passed over so that
    // they cannot lower the sum.
    if (d.Direction != Direction && d.TradeType == ctp::THOST_FTDC_TRDT_CombinationDerived &&
        d.Volume > 0)
      lots += d.Volume;
  }
  return lots;
}

std::vector<std::string> combine_candidates(
    const ledger::CombineDetailBook& combine_details, const ledger::InstrumentBook& instruments,
    const std::string& InstrumentID, char Direction,
    const std::function<bool(const CombineDetailRecord&)>& keep) {
  std::unordered_map<const CombineDetailRecord*, std::string> key_of;
  std::vector<const CombineDetailRecord*> combos;
  for (const auto& [k, c] : combine_details) {
    // Only a TotalAmt of exactly 0 is dropped here; combination_pass skips a negative one.
    if (c.TotalAmt == 0 || c.InstrumentID != InstrumentID || c.Direction == Direction || !keep(c))
      continue;
    key_of.emplace(&c, k);
    combos.push_back(&c);
  }
  std::vector<std::string> keys;
  for (const CombineDetailRecord* c : ledger::in_pass_order(combos, instruments))
    keys.push_back(key_of.at(c));
  return keys;
}

int detail_pass(ledger::DetailBook& details, const std::vector<std::string>& keys,
                int PositionDetailRecord::*field, int volume, PassFigures figures, ClosePrice at,
                const std::string& TradingDay) {
  for (const std::string& key : keys) {
    if (volume <= 0) break;
    details.update(key, [&](PositionDetailRecord& d) {
      const int v = d.*field;
      // Returning here keeps the divisions by v below away from 0 and leaves the record untouched.
      if (v <= 0) return;
      const int q = std::min(v, volume);
      const int left = v - q;
      if (figures.margins) {
        // A margin of 900 on 3 lots with 2 taken becomes 900 / 3 * 1 = 300. The divisor is the
        // count before the close, read from the same field this pass consumes.
        d.Margin = d.Margin / v * left;
        d.ExchMargin = d.ExchMargin / v * left;
      }
      if (figures.settle) d.SettlementPrice = at.P;
      if (figures.profits) {
        d.PositionProfitByDate = d.PositionProfitByDate / v * left;
        d.PositionProfitByTrade = d.PositionProfitByTrade / v * left;
        book_close_profit(d, q, at.P, at.M, TradingDay);
      }
      // Only the chosen field shrinks; the record's other lot count keeps its value for the pass
      // that consumes it.
      d.*field = left;
      volume -= q;
    });
  }
  return volume;
}

// Entries are added to touched without clearing it, so several passes can collect into one
// CombineTouch.
int combination_pass(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                     const std::vector<std::string>& keys, int volume, CombinePass how,
                     ClosePrice at, const std::string& TradingDay, CombineTouch& touched) {
  for (const std::string& key : keys) {
    if (volume <= 0) break;
    CombineDetailRecord* c = combine_details.find(key);
    const int v = c->TotalAmt;
    if (v <= 0) continue;
    const std::string leg_key = ledger::leg_detail_key(*c, ctp::THOST_FTDC_TRDT_CombinationDerived);
    const PositionDetailRecord* leg = details.find(leg_key);
    // Without its leg detail the combination keeps its lots and margins, and the volume moves on
    // to the next key.
    if (!leg) {
      touched.skipped.push_back("组合持仓明细" + key + ":缺少腿持仓明细" + leg_key + ",未平仓");
      continue;
    }
    // This also protects the divisions by l.Volume below.
    if (leg->Volume <= 0) {
      touched.skipped.push_back("组合持仓明细" + key + ":腿持仓明细" + leg_key + "持仓" +
                                std::to_string(leg->Volume) + "手,未平仓");
      continue;
    }
    // Neither side is taken below 0, even when the two disagree.
    const int q = std::min({v, volume, leg->Volume});
    // With 5 lots in the combination, 4 to close and 3 in the leg, q is 3: the combination keeps 2
    // and 1 lot goes on to the next key.
    const int left = v - q;
    const std::string& id = c->ComTradeID;
    // Several details can share a ComTradeID; it is recorded once, at its first touch. LegID 1
    // gives 0 as the other side, any other value gives 1.
    if (std::none_of(touched.ComTradeIDs.begin(), touched.ComTradeIDs.end(),
                     [&](const auto& e) { return e.first == id; }))
      touched.ComTradeIDs.emplace_back(id, c->LegID == 1 ? 0 : 1);
    details.update(leg_key, [&](PositionDetailRecord& l) {
      const int kept = l.Volume - q;
      l.Margin = how.clear_leg_margin ? 0.0 : l.Margin / l.Volume * kept;
      l.ExchMargin = how.clear_leg_margin ? 0.0 : l.ExchMargin / l.Volume * kept;
      if (how.settle) l.SettlementPrice = at.P;
      if (how.profits && !how.option) {
        // Takes out the share of the closed lots: 600 on 3 lots with 2 closed leaves 600 - 400 =
        // 200.
        l.PositionProfitByDate -= l.PositionProfitByDate / l.Volume * q;
        l.PositionProfitByTrade -= l.PositionProfitByTrade / l.Volume * q;
        book_close_profit(l, q, at.P, at.M, TradingDay);
      }
      // Volume is reduced last, since the margin and profit shares above divide by the lots held
      // before the close.
      l.Volume -= q;
    });
    // The combination's margins are scaled by its own lot count, which may differ from the leg's.
    c->Margin = c->Margin / v * left;
    c->ExchMargin = c->ExchMargin / v * left;
    c->TotalAmt = left;
    volume -= q;
  }
  return volume;
}

}  // namespace velmora::korvane::trader::fills
