// The counters of order behaviour that the exchanges watch, for one instrument, from the order
// and trade tables: the table form of the order-risk counters. Only the orders and trades that
// carry the very id count: an option on its own, never with its underlying or its siblings.
//
//   cancel_count      orders that ended ("0", "4", "5") with volume left
//   open_volume       lots traded by the opening orders, whatever their status
//   order_count       the orders, whatever their status
//   self_trade_count  off CZCE the trades sharing one TradeID, a TradeID held k times adding
//                     k - 1; on CZCE, when the instrument trades nowhere else, the trades whose
//                     number follows the one before it in number order by exactly 1 in the
//                     other direction (a number that does not read pairs with nothing)
//   order_exe         order_count + cancel_count
//   otr               0 without orders; order_exe / (orders with lots traded) - 1 once one has
//                     traded; else fixed: 1 on SHFE and INE, 1 for CFFEX's bond futures (T, TF,
//                     TS, TL, by their product), 3 on DCE, CZCE, GFEX and for CFFEX's other
//                     products, and 1 on an exchange none of these (one that fixes no ratio of
//                     its own is measured as SHFE is)
//   repeat            orders repeating another of the same offset, direction, volume and price,
//                     k equal orders adding k - 1
#pragma once

#include <string>

#include "core/export.h"
#include "korvane/rules/accounting/order_risk.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::tables {

// All zeros while the order table has no rows, whatever the trade table holds. One state of
// both tables, copied in one holding of data_lock. GIL held; it is let go while data_lock is
// taken.
VELMORA_API accounting::UnsplitOrderRisk get_order_risk2(const ledger::Ledger& books,
                                                         const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::tables
