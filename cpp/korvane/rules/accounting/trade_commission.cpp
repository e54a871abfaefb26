/*
 * Totals commission by grouping the selected trades by instrument, fetching each group's record
 * and rates once, and charging the group. Opens and closes told apart by their flag are charged
 * singly; the remaining closes use splits already known or a replay of the instrument's trades in
 * the book. Trades are identified by record address throughout, so the book must stay in place
 * during the call.
 */
#include "korvane/rules/accounting/trade_commission.h"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/pymath.h"
#include "ctp/constants.h"
#include "korvane/rules/accounting/close_today_split.h"
#include "korvane/rules/accounting/order_terms.h"
#include "korvane/rules/accounting/selection.h"
#include "korvane/rules/accounting/trade_charge.h"

namespace velmora::korvane::trader::accounting {

bool TradeSelection::selects(const TradeRecord& t) const {
  return instrument_matches(InstrumentID, t.InstrumentID) &&
         (TradeID.empty() || t.TradeID == TradeID) && (trade_id.empty() || t.trade_id == trade_id);
}

namespace {

bool is_close(const TradeRecord& t) { return t.OffsetFlag != ctp::THOST_FTDC_OF_Open; }

// The split close commission of the chosen closes of one side, summed in the order they
// happened.
double side_commission(std::span<const TradeRecord* const> trades, char Direction,
                       const std::unordered_set<const TradeRecord*>& chosen, double VolumeMultiple,
                       const CommissionRates& m) {
  // The whole side is replayed and the chosen closes picked out afterwards, because a close's
  // split depends on the trades before it; replaying only the chosen ones would change their
  // charges.
  double comm = 0.0;
  for (const CloseCharge& c :
       close_charges(trades, Direction, ctp::THOST_FTDC_OF_Open, VolumeMultiple, m))
    if (chosen.count(c.trade)) comm += c.commission;
  return comm;
}

// The commission of the chosen trades of one instrument.
double instrument_commission(std::span<const TradeRecord* const> book, const std::string& id,
                             const std::vector<const TradeRecord*>& chosen,
                             const InstrumentRecord& ins, const CommissionRates& m,
                             const KnownSplits& known) {
  double vm = ins.VolumeMultiple;
  std::vector<double> opens, closes_by_flag;
  std::unordered_set<const TradeRecord*> closes_split;
  for (const TradeRecord* t : chosen) {
    if (std::optional<double> own = own_commission(*t, vm, m))
      (is_close(*t) ? closes_by_flag : opens).push_back(*own);
    else
      closes_split.insert(t);
  }
  double comm_close_long = 0.0, comm_close_short = 0.0;
  // With no close to split this starts false, so both branches below are skipped. One close
  // missing from known sends all of them to the replay.
  bool all_known = !closes_split.empty();
  for (const TradeRecord* t : closes_split) all_known = all_known && known.count(t);
  if (all_known) {
    // A known split means the side's trades came in close order: book order is that order.
    for (const TradeRecord* t : chosen) {
      if (!closes_split.count(t)) continue;
      // A close trades against the side it reduces, so a buy adds to the short side's sum.
      // known.at finds its key because every split close was checked above.
      double c = split_close_commission(*t, known.at(t), vm, m);
      (t->Direction == ctp::THOST_FTDC_D_Buy ? comm_close_short : comm_close_long) += c;
    }
  } else if (!closes_split.empty()) {
    // The split replays every trade of the instrument off SHFE and INE, whatever was chosen.
    std::vector<const TradeRecord*> all;
    for (const TradeRecord* t : book)
      if (t->InstrumentID == id && !flags_close_today(t->ExchangeID)) all.push_back(t);
    // The direction passed is that of the side's opens: buys open the long side, whose closes are
    // sells.
    comm_close_long = side_commission(all, ctp::THOST_FTDC_D_Buy, closes_split, vm, m);
    comm_close_short = side_commission(all, ctp::THOST_FTDC_D_Sell, closes_split, vm, m);
  }
  // Floating-point sums depend on their order, so regrouping these terms can shift the last bits
  // and tip the caller's rounding.
  return comm_close_long + comm_close_short + core::py_sum(opens) + core::py_sum(closes_by_flag);
}

}  // namespace

double trade_commission(std::span<const TradeRecord> book, const TradeSelection& selection,
                        const InstrumentLookup& instruments, RateSource& rates) {
  // The pointers refer to the caller's own records, not copies. No known splits are passed on, so
  // closes that split go through the replay.
  std::vector<const TradeRecord*> records;
  records.reserve(book.size());
  for (const TradeRecord& t : book) records.push_back(&t);
  return trade_commission(std::span<const TradeRecord* const>(records), selection, instruments,
                          rates);
}

double trade_commission(std::span<const TradeRecord* const> book, const TradeSelection& selection,
                        const InstrumentLookup& instruments, RateSource& rates,
                        const KnownSplits& known) {
  double commission = 0.0;
  // The chosen trades by instrument, the instruments in the order of their first trade.
  InstrumentGroups<TradeRecord> groups;
  std::unordered_map<std::string, std::size_t> slot;
  for (const TradeRecord* t : book) {
    if (!selection.selects(*t)) continue;
    // The map holds an index rather than a pointer, since groups may reallocate as it grows.
    // Trades of A, B, A get slots 0, 1, 0.
    auto [it, fresh] = slot.try_emplace(t->InstrumentID, groups.size());
    if (fresh) groups.push_back({t->InstrumentID, {}});
    groups[it->second].second.push_back(t);
  }
  for (const auto& [id, chosen] : groups) {
    const InstrumentRecord* ins = instruments(id);
    if (!ins) continue;
    commission +=
        instrument_commission(book, id, chosen, *ins, trade_commission_rates(rates, *ins, id), known);
  }
  // Rounding waits for the full sum: two instruments at 0.004 each give 0.01, where rounding each
  // first would give 0.
  return core::py_round(commission, 2);
}

}  // namespace velmora::korvane::trader::accounting
