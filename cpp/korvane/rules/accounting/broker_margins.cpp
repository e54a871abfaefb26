/*
 * Sums the broker's rows of one instrument into locals first and only then overwrites the record,
 * so a repeated call replaces the figures instead of adding to them, and an instrument without
 * rows gets zeros.
 */
#include "korvane/rules/accounting/broker_margins.h"

#include "ctp/constants.h"

namespace velmora::korvane::trader::accounting {

void copy_broker_margins(ledger::PositionRecord& pos, const ledger::BrokerPositionBook& broker,
                         const std::string& InstrumentID) {
  double margin_long = 0.0, margin_short = 0.0, exch_margin = 0.0;
  for (const ledger::BrokerPositionRecord* r : broker.find_by(InstrumentID)) {
    if (r->PosiDirection == ctp::THOST_FTDC_PD_Long) margin_long += r->UseMargin;
    if (r->PosiDirection == ctp::THOST_FTDC_PD_Short) margin_short += r->UseMargin;
    // Added for a row of any direction, unlike the used margins above.
    exch_margin += r->ExchangeMargin;
  }
  pos.margin_long = margin_long;
  pos.margin_short = margin_short;
  pos.exch_margin = exch_margin;
  pos.margin = margin_long + margin_short;
}

}  // namespace velmora::korvane::trader::accounting
