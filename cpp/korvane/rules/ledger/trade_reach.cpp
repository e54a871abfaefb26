/*
 * Notes on a trade's entry, made if missing, how a load brought it in.
 */
#include "korvane/rules/ledger/trade_reach.h"

namespace velmora::korvane::trader::ledger {

void note_trade_load(TradeReachBook& book, const std::string& trade_id, std::uint64_t answered_at,
                     bool with_details) {
  TradeReach& r = book[trade_id];
  if (with_details) {
    r.lots = r.told = true;
  } else if (r.loaded_at == 0) {
    // The first answer's count stays; later loads don't move it.
    r.loaded_at = answered_at;
  }
}

}  // namespace velmora::korvane::trader::ledger
