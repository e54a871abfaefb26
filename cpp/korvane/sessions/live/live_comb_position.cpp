/*
 * Connects the combination valuation rules to a live session: one function runs the rules over the
 * session's ledger, rates and quotes, while the other first checks the id against the instrument
 * book, subscribes the spread with its legs, and then calls the first.
 */
#include "korvane/sessions/live/live_comb_position.h"

#include <mutex>
#include <utility>

#include "core/text.h"
#include "ctp/constants.h"
#include "korvane/rules/combinations/comb_position.h"
#include "korvane/sessions/live/book_lookups.h"
#include "korvane/sessions/live/live_rates.h"
#include "korvane/sessions/live/session_outbox.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

ledger::PositionRecord comb_position(TraderApi& s, const std::string& InstrumentID, bool best_price,
                                     bool block) {
  // block goes into the rates object alone; the rules are not given it.
  LiveRates rates(s, block);
  return combinations::comb_position(s.ledger, rates, quotes(s), InstrumentID, best_price);
}

std::optional<ledger::PositionRecord> get_comb_position(TraderApi& s,
                                                        const std::string& CombInstrumentID,
                                                        bool best_price, bool block) {
  if (CombInstrumentID.empty()) return std::nullopt;
  {
    // The lock covers only the look-up, since ins points into the instrument book. It has to be
    // released before the valuation, which may ask the front when block is true.
    std::lock_guard lk(s.ledger.data_lock);
    const ledger::InstrumentRecord* ins = s.ledger.ProductPropertyDict.find(CombInstrumentID);
    if (!ins || ins->ProductClass != ctp::THOST_FTDC_PC_Combination) {
      s.log(core::now_str() + " -不支持的合约持仓" + CombInstrumentID + "\n");
      return std::nullopt;
    }
  }
  auto [leg1, leg2] = accounting::spread_leg_ids(CombInstrumentID);
  // The combination first, even when it or its legs are quoted already: the market-data side
  // drops what it quotes.
  SessionOutbox(s, 0).subscribe({CombInstrumentID, leg1, leg2});
  return comb_position(s, CombInstrumentID, best_price, block);
}

}  // namespace velmora::korvane::trader
