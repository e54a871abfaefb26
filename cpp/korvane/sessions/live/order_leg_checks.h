// The checks of order entry that run once per leg: a combination order has two legs, any other
// order one. Each leg's own quote (the CZCE rule for a combination's legs, the cost price), its
// rates and position, then the funds for an opening order or the closable volume for a closing
// one.
#pragma once

#include "core/named_values.h"
#include "korvane/rules/entry/order_ticket.h"
#include "korvane/rules/entry/refusal.h"
#include "korvane/rules/ledger/records.h"

namespace velmora::korvane::trader {

class TraderApi;

// ins: the order's own instrument record. A request with a true `ctp_error` skips every leg.
entry::Verdict check_legs(TraderApi& s, const entry::OrderTicket& t, const core::NamedValues& i,
                          const ledger::InstrumentRecord& ins);

}  // namespace velmora::korvane::trader
