/*
 * Decides by callback count, and by the loaded details where the count is not enough, whether a
 * trade return is already in the books.
 */
#include "korvane/rules/fills/detail_load.h"

#include "ctp/constants.h"

namespace velmora::korvane::trader::fills {

bool told_by_details(const ctp::CThostFtdcTradeField& t) {
  return t.OffsetFlag == ctp::THOST_FTDC_OF_Open &&
         t.TradeType != ctp::THOST_FTDC_TRDT_CombinationDerived;
}

Held held_by(const DetailLoad& load, std::uint64_t seq, const ctp::CThostFtdcTradeField& t,
             const ledger::DetailBook& details) {
  if (load.to == 0 || seq > load.to) return Held::no;
  // With from = 10 and to = 20, returns up to 10 are held; 11 to 20 go on to the checks below.
  if (seq <= load.from) return Held::yes;
  if (!told_by_details(t)) return Held::unknown;
  for (const ledger::PositionDetailRecord* d : details.find_by(t.InstrumentID))
    if (d->TradeID == t.TradeID && d->Direction == t.Direction) return Held::yes;
  return Held::no;
}

}  // namespace velmora::korvane::trader::fills
