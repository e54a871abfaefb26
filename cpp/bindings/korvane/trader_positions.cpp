// TraderApi: the position records as Python reaches them. Each operation runs without the GIL (a
// rate lookup may wait for the front, and the cache is read under data_lock) and answers a fresh
// dict: a copy of the cached record, or of the whole cache for an empty id. An id that names no
// instrument raises KeyError, a malformed spread id ValueError.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/sessions/live/position_answers.h"
#include "korvane/sessions/live/position_compute.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace trader = velmora::korvane::trader;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

nb::object position_or_cache(TraderApi& self, const std::string& id, bool block, bool ctp) {
  return without_gil([&] { return trader::position_answer(self, id, block, ctp); })->to_python();
}

// _ctp: any value but None (False included) asks for the records afresh.
nb::object get_position(TraderApi& self, nb::handle InstrumentID, nb::handle block,
                        nb::handle _ctp) {
  return position_or_cache(self, instrument_text(InstrumentID), truthy(block), !_ctp.is_none());
}

nb::object get_position_ctp(TraderApi& self, nb::handle InstrumentID) {
  return position_or_cache(self, instrument_text(InstrumentID), true, false);
}

nb::object get_position_now(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  bool b = truthy(block);
  return trader::key_error_on_unknown([&] {
    return nb::object(
        core::to_dict(without_gil([&] { return trader::compute_position(self, id, b); })));
  });
}

}  // namespace

void bind_trader_positions(const SessionClass& c) {
  c.def_trading("_get_position", &get_position_now);
  c.def_trading("get_position", &get_position);
  c.def_trading("get_position_ctp", &get_position_ctp);
}

}  // namespace velmora::bindings
