// TraderApi: the table forms beside the dictionary forms. The two position variants run the
// rules of korvane/sessions/tables over the session's ledger with its live rates (a lookup may wait
// for the front when block is true, never holding data_lock); the revaluation works on the
// session's detail table.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "bindings/korvane/detail_revaluation_bind.h"
#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/sessions/live/book_lookups.h"
#include "korvane/sessions/live/live_rates.h"
#include "korvane/sessions/live/trader_api.h"
#include "korvane/sessions/tables/detail_revaluation.h"
#include "korvane/sessions/tables/sum_position.h"
#include "korvane/sessions/tables/table_position.h"
#include "korvane/sessions/tables/trading_day.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace kernel = velmora::korvane::kernel;
namespace tables = velmora::korvane::trader::tables;
using velmora::korvane::trader::LiveRates;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

// f's record as a dict. An id the instrument book does not hold raises KeyError, a malformed
// spread id ValueError, a session without a trading day AttributeError.
template <class F>
nb::object record_of(F&& f) {
  try {
    return kernel::key_error_on_unknown([&] { return nb::object(core::to_dict(f())); });
  } catch (const tables::NoTradingDay& e) {
    throw nb::attribute_error(e.what());
  }
}

nb::object get_position3(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  const std::string id = instrument_text(InstrumentID);
  const bool b = truthy(block);
  return record_of([&] {
    return without_gil([&] {
      LiveRates rates(self, b);
      return tables::position_by_sums(self.ledger, rates, korvane::trader::quotes(self), id);
    });
  });
}

nb::object get_position2(TraderApi& self, nb::handle InstrumentID, nb::handle block) {
  const std::string id = instrument_text(InstrumentID);
  const bool b = truthy(block);
  LiveRates rates(self, b);
  return record_of([&] {
    return tables::position_from_table(self.ledger, rates, korvane::trader::quotes(self), id);
  });
}

}  // namespace

void bind_trader_tables(const SessionClass& c) {
  const char* position = "(self, InstrumentID: str, block: bool = True) -> dict";
  c.def("_get_position2", position, nullptr, &get_position2);
  c.def("_get_position3", position, nullptr, &get_position3);
  def_calculate_positiondetail<TraderApi>(c, tables::TimingLine::Tuple);
}

}  // namespace velmora::bindings
