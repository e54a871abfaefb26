// The contracts of one instrument's position that its working closing orders hold, from the
// order table: the table form of the frozen close volumes. Only the orders carrying the very id
// count (a spread's orders do not count for its legs). On SHFE and INE a close-today order
// ("3") holds today's contracts and a close ("1") or close-yesterday ("4") order earlier ones;
// elsewhere the three flags hold contracts reported as today's. When any of the instrument's
// working orders is on SHFE or INE, only those count. A sell holds the long side, a buy the
// short side; any other flag or direction holds nothing.
#pragma once

#include <string>

#include "core/export.h"
#include "korvane/rules/accounting/frozen_volumes.h"
#include "korvane/rules/ledger/ledger.h"

namespace velmora::korvane::trader::tables {

// The four volumes, each the sum of VolumeTotal over the orders it names, 0 without such
// orders; all 0 while the table has no rows. One state of the table, copied under data_lock.
// GIL held; it is let go while data_lock is taken.
VELMORA_API accounting::FrozenPos get_frozen_pos2(const ledger::Ledger& books,
                                                  const std::string& InstrumentID);

}  // namespace velmora::korvane::trader::tables
