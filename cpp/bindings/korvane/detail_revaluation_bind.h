// `_calculate_positiondetail` on a session class: the session's own detail table revalued by the
// table rule (korvane/sessions/tables/detail_revaluation.h), which every class that owns a ledger
// shares; the classes differ only in how the timing line reads.
#pragma once

#include <nanobind/nanobind.h>

#include "bindings/korvane/roster.h"
#include "korvane/sessions/tables/detail_revaluation.h"

namespace velmora::bindings {

template <class Session>
void def_calculate_positiondetail(const SessionClass& c, korvane::trader::tables::TimingLine line) {
  c.def_trading("_calculate_positiondetail", [line](Session& self, nb::handle quote,
                                                    nb::handle VolumeMultiple, nb::handle LastPrice,
                                                    nb::handle vol_gt0_expr,
                                                    nb::handle is_today_expr, nb::handle buy_long) {
    korvane::trader::tables::calculate_positiondetail(self.ledger, quote, VolumeMultiple, LastPrice,
                                                      vol_gt0_expr, is_today_expr, buy_long, line);
  });
}

}  // namespace velmora::bindings
