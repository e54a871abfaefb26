/*
 * Takes a closing fill out of the position books and reports the volume it could not place.
 * close_fill gathers the instrument's details on the opposite side, puts them in close order and
 * runs one or two passes over them, depending on the exchange. On DCE, GFEX and CZCE, what the
 * single details leave over then goes to the combinations. Each pass changes the records in place
 * and returns its leftover, so the order of the passes matters.
 */
#include "korvane/trader/orders/close_fill.h"

#include <algorithm>
#include <unordered_map>

#include "core/text.h"
#include "korvane/trader/ledger/keys.h"
#include "korvane/trader/orders/close_order.h"

namespace velmora::korvane::trader::orders {

using ledger::CombineDetailRecord;
using ledger::PositionDetailRecord;

namespace {

enum class Rules { ShfeLike, Cffex, DceLike, Czce, None };

// An exchange not named here gets Rules::None, and close_fill then returns with the books
// untouched and the whole fill unmatched.
Rules rules_of(const std::string& ExchangeID) {
  if (ExchangeID == "SHFE" || ExchangeID == "INE") return Rules::ShfeLike;
  if (ExchangeID == "CFFEX") return Rules::Cffex;
  if (ExchangeID == "DCE" || ExchangeID == "GFEX") return Rules::DceLike;
  if (ExchangeID == "CZCE") return Rules::Czce;
  return Rules::None;
}

// On SHFE and INE the flag names the lots a close may take. A force close ("2") names no
// day: like "5" and "6" it takes lots in the close-matching order, so the position it closed
// does not stay in the books.
bool date_admits(char OffsetFlag, const std::string& OpenDate, const std::string& TradingDay) {
  // A flag outside these cases admits no detail at all, so the fill stays unmatched.
  switch (OffsetFlag) {
    case '3':
      return OpenDate == TradingDay;
    case '1':
    case '4':
      return OpenDate != TradingDay;
    case '2':
    case '5':
    case '6':
      return true;
    default:
      return false;
  }
}

struct PassFigures {
  bool margins = false;
  bool profits = false;  // position profits released and close profit booked; never for options
};

// One pass over details (keys in close order) consuming field; returns the volume left over.
int detail_pass(ledger::DetailBook& details, const std::vector<std::string>& keys,
                int PositionDetailRecord::*field, int volume, PassFigures figures,
                const ledger::TradeRecord& t, double M, const std::string& TradingDay) {
  for (const std::string& key : keys) {
    if (volume <= 0) break;
    details.update(key, [&](PositionDetailRecord& d) {
      // The figures shrink in proportion to the lots kept: v 5 with volume 3 gives q 3 and left 2,
      // so a Margin of 1000 becomes 1000 / 5 * 2 = 400. A field without lots is passed over, which
      // also keeps v from being a zero divisor.
      const int v = d.*field;
      if (v <= 0) return;
      const int q = std::min(v, volume);
      const int left = v - q;
      if (figures.margins) {
        d.Margin = d.Margin / v * left;
        d.ExchMargin = d.ExchMargin / v * left;
      }
      d.SettlementPrice = t.Price;
      if (figures.profits) {
        d.PositionProfitByDate = d.PositionProfitByDate / v * left;
        d.PositionProfitByTrade = d.PositionProfitByTrade / v * left;
        book_close_profit(d, q, t.Price, M, TradingDay);
      }
      d.*field = left;
      volume -= q;
    });
  }
  return volume;
}

// The pass over combination details: each takes its lots from the combination and from its leg
// detail, whose profits go with them.
int combination_pass(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                     const std::vector<std::string>& keys, int volume, bool option,
                     const ledger::TradeRecord& t, double M, const std::string& TradingDay,
                     CloseOutcome& out) {
  for (const std::string& key : keys) {
    if (volume <= 0) break;
    CombineDetailRecord* c = combine_details.find(key);
    const int v = c->TotalAmt;
    if (v <= 0) continue;
    // Trade type '4' marks the details that close_fill keeps out of its single pass; a
    // combination's lots are taken from them here.
    const std::string leg_key = leg_detail_key(*c, '4');
    const PositionDetailRecord* leg = details.find(leg_key);
    if (!leg) {
      out.skipped.push_back("combination detail " + key + ": no leg detail " + leg_key);
      continue;
    }
    if (leg->Volume <= 0) {
      out.skipped.push_back("combination detail " + key + ": leg detail " + leg_key + " holds " +
                            std::to_string(leg->Volume) + " lots");
      continue;
    }
    // Neither side is taken below 0, even when the two disagree.
    const int q = std::min({v, volume, leg->Volume});
    const int left = v - q;
    const std::string& id = c->ComTradeID;
    if (std::none_of(out.ComTradeIDs.begin(), out.ComTradeIDs.end(),
                     [&](const auto& e) { return e.first == id; }))
      out.ComTradeIDs.emplace_back(id, c->LegID == 1 ? 0 : 1);
    details.update(leg_key, [&](PositionDetailRecord& l) {
      l.SettlementPrice = t.Price;
      if (!option) {
        // l.Volume must still be the old count here, as it is the divisor: a profit of 90 on 3
        // lots with q 1 drops to 60. It is lowered only after both profits are done.
        l.PositionProfitByDate -= l.PositionProfitByDate / l.Volume * q;
        l.PositionProfitByTrade -= l.PositionProfitByTrade / l.Volume * q;
        book_close_profit(l, q, t.Price, M, TradingDay);
      }
      l.Volume -= q;
    });
    c->Margin = c->Margin / v * left;
    c->ExchMargin = c->ExchMargin / v * left;
    c->TotalAmt = left;
    volume -= q;
  }
  return volume;
}

}  // namespace

// The parts are joined in this order without separators, and the result has to equal the key under
// which the detail book holds the leg, or combination_pass skips the combination.
std::string leg_detail_key(const CombineDetailRecord& c, char TradeType) {
  return c.InstrumentID + c.OpenDate + core::char_text(c.Direction) + c.TradeID +
         core::char_text(TradeType);
}

void book_close_profit(PositionDetailRecord& d, int q, double P, double M,
                       const std::string& TradingDay) {
  // By date, a lot from an earlier day is measured from the last settlement; by trade, from its
  // open price. A long opened at 3000, last settled at 3050 and closed at 3100, with q 2 and M 10,
  // adds 1000 by date and 2000 by trade.
  const double base = d.OpenDate == TradingDay ? d.OpenPrice : d.LastSettlementPrice;
  if (d.Direction == '0') {
    d.CloseProfitByDate += q * (P - base) * M;
    d.CloseProfitByTrade += q * (P - d.OpenPrice) * M;
  } else if (d.Direction == '1') {
    d.CloseProfitByDate += q * (base - P) * M;
    d.CloseProfitByTrade += q * (d.OpenPrice - P) * M;
  }
}

CloseOutcome close_fill(ledger::DetailBook& details, ledger::CombineDetailBook& combine_details,
                        const ledger::InstrumentBook& instruments, const ledger::TradeRecord& t,
                        const ledger::InstrumentRecord& ins, const std::string& TradingDay) {
  CloseOutcome out;
  out.unmatched = t.Volume;
  const Rules rules = rules_of(t.ExchangeID);
  if (rules == Rules::None) return out;
  const bool shfe = rules == Rules::ShfeLike;
  const auto admitted = [&](const std::string& OpenDate) {
    return !shfe || date_admits(t.OffsetFlag, OpenDate, TradingDay);
  };

  // The candidates, gathered once: later passes see the records as earlier ones left them.
  std::unordered_map<const PositionDetailRecord*, std::string> detail_key;
  std::vector<const PositionDetailRecord*> all, single;
  for (const std::string& k : details.keys_by(t.InstrumentID)) {
    const PositionDetailRecord* d = details.find(k);
    // Both counters are looked at because the passes consume them separately: one may be used up
    // while the other still has lots.
    if (d->Volume + d->TimeFirstVolume == 0 || d->Direction == t.Direction ||
        !admitted(d->OpenDate))
      continue;
    // in_close_order hands back records, not keys, so this map leads back to the key that update
    // needs. The pointers are read again after the first DCE pass, so updates must leave the
    // records where they are.
    detail_key.emplace(d, k);
    all.push_back(d);
    if (d->TradeType != '4') single.push_back(d);
  }
  const auto keys_of = [&](const std::vector<const PositionDetailRecord*>& ds) {
    std::vector<std::string> keys;
    for (const PositionDetailRecord* d : in_close_order(ds)) keys.push_back(detail_key.at(d));
    return keys;
  };

  const double M = ins.VolumeMultiple;
  const bool option = ins.is_option();
  const ledger::TradeRecord& trade = t;
  if (rules != Rules::Czce) {
    // DCE and GFEX run the full t.Volume twice: first over TimeFirstVolume, for profits without
    // margins, then over Volume further down, for margins without profits. SHFE, INE and CFFEX
    // handle both in one pass over Volume.
    const bool dce = rules == Rules::DceLike;
    out.unmatched =
        detail_pass(details, keys_of(all),
                    dce ? &PositionDetailRecord::TimeFirstVolume : &PositionDetailRecord::Volume,
                    t.Volume, {.margins = !dce, .profits = !option}, trade, M, TradingDay);
    if (!dce) return out;
  }
  const bool czce = rules == Rules::Czce;
  int volume = detail_pass(details, keys_of(single), &PositionDetailRecord::Volume, t.Volume,
                           {.margins = true, .profits = czce && !option}, trade, M, TradingDay);
  out.unmatched = volume;
  if (volume <= 0) return out;

  std::unordered_map<const CombineDetailRecord*, std::string> combine_key;
  std::vector<const CombineDetailRecord*> combos;
  for (const auto& [k, c] : combine_details) {
    if (c.TotalAmt == 0 || c.InstrumentID != t.InstrumentID || c.Direction == t.Direction) continue;
    combine_key.emplace(&c, k);
    combos.push_back(&c);
  }
  std::vector<std::string> keys;
  for (const CombineDetailRecord* c : in_close_order(combos, instruments))
    keys.push_back(combine_key.at(c));
  // With 4 lots left after the single details and combinations for 3, unmatched becomes 1 and
  // release_volume 3.
  out.unmatched =
      combination_pass(details, combine_details, keys, volume, option, trade, M, TradingDay, out);
  // The other sides give up what the traded sides gave, no more: volume that found no
  // combination must not break one up.
  out.release_volume = volume - out.unmatched;
  return out;
}

}  // namespace velmora::korvane::trader::orders
