// What the contracts of one position side hold, at the price of the fill that opens them and,
// from each new trading day on, at the side's open price.
//
//   future or combination  ratio x lots x |price| x contract size (a spread's price may be
//                          negative, its margin never is)
//   bought option          its premium, lots x price x VolumeMultiple: held like a margin for as
//                          long as the option is, so the funds paid for it are not spent twice
//   sold option            lots x its margin per contract (premium plus FixedMargin, at least
//                          MiniMargin, from its trade cost)
//
// These are the figures the funds check of an opening order counts, so an order that passes the
// check holds, once filled, what the check found available.
#pragma once

#include <string>

#include "korvane/rules/accounting/rate_source.h"

namespace velmora::korvane::backtest {

namespace accounting = trader::accounting;
namespace ledger = trader::ledger;

double side_margin(const ledger::InstrumentRecord& ins, accounting::RateSource& rates,
                   bool long_side, double ratio, int lots, double price, int VolumeMultiple);

}  // namespace velmora::korvane::backtest
