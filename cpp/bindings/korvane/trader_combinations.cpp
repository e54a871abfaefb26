// TraderApi: the combination operations as Python reaches them. Each runs without the GIL (a
// rate lookup, a combination request and a comb-leg query wait for the front) through the same
// answer the request channel gives; a request dict the operation completes is written back into
// the caller's own dict, also when the request could not be made.
#include <nanobind/nanobind.h>

#include <string>

#include "bindings/korvane/caller_dict.h"
#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/py_text.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/served_combinations.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace requests = velmora::korvane::trader::requests;
namespace trader = velmora::korvane::trader;
using trader::TraderApi;

namespace velmora::bindings {

namespace {

nb::object python_of(const requests::OpResult& r) { return r ? r->to_python() : nb::none(); }

using InPlace = requests::OpResult (*)(TraderApi&, core::NamedValues&);

// A request the operation sends to the front is refused as sendreq refuses it: its dict is read
// otherwise, keeping any value as its text form.
template <InPlace run>
nb::object in_place(TraderApi& self, nb::handle i) {
  if (PyDict_Check(i.ptr())) requests::refuse_unsendable(i, "i");
  return python_of(on_caller_dict(i, [&](core::NamedValues& values) { return run(self, values); }));
}

nb::object comb_position(TraderApi& self, nb::handle InstrumentID, nb::handle best_price,
                         nb::handle block) {
  std::string id = instrument_text(InstrumentID);
  bool best = truthy(best_price), b = truthy(block);
  return python_of(without_gil([&] { return trader::comb_position_answer(self, id, best, b); }));
}

nb::object get_comb_position(TraderApi& self, nb::handle CombInstrumentID, nb::handle best_price,
                             nb::handle block) {
  core::Value id = PyUnicode_Check(CombInstrumentID.ptr())
                       ? core::Value(core::py_text(CombInstrumentID, "CombInstrumentID"))
                       : core::value_from_python(CombInstrumentID, "CombInstrumentID");
  bool best = truthy(best_price), b = truthy(block);
  return python_of(
      without_gil([&] { return trader::get_comb_position_answer(self, id, best, b); }));
}

nb::object get_comb_action_pos(TraderApi& self) {
  return python_of(without_gil([&] { return trader::get_comb_action_pos_answer(self); }));
}

nb::object qry_symbol_comb_uncomb(TraderApi& self, nb::handle ExchangeID) {
  std::vector<std::string> exchanges = trader::exchange_ids(ExchangeID);
  return python_of(
      without_gil([&] { return trader::qry_symbol_comb_uncomb_answer(self, exchanges); }));
}

}  // namespace

void bind_trader_combinations(const SessionClass& c) {
  c.def_trading("_get__comb_position", &comb_position);
  c.def_trading("get_comb_position", &get_comb_position);
  c.def("insert_comb_action", "(self, i)", nullptr, &in_place<&trader::insert_comb_action_answer>);
  c.def("qry_symbol_comb_uncomb", "(self, ExchangeID: Union[str, List[str]] = 'DCE')", nullptr,
        &qry_symbol_comb_uncomb);
  c.def("qry_comb_leg", "(self, i) -> Union[None, set]", nullptr,
        &in_place<&trader::qry_comb_leg_answer>);
  c.def("get_comb_action_pos", "(self)", nullptr, &get_comb_action_pos);
}

}  // namespace velmora::bindings
