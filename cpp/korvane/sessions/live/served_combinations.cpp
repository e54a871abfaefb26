// The combination operations, as the user's request channel and the session's Python methods
// serve them: the spread position of a listed combination, combination requests, the combined
// positions, the comb-leg query and the survey of combinable and splittable positions.
#include "korvane/sessions/live/served_combinations.h"

#include <nanobind/nanobind.h>

#include <string>
#include <utility>

#include "korvane/kernel/op_args.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/combinations/comb_survey.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/live_comb_position.h"
#include "korvane/sessions/live/comb_requests.h"
#include "korvane/sessions/live/instrument_answers.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;
using requests::OpCall;
using requests::OpResult;

OpResult comb_position_answer(TraderApi& s, const std::string& InstrumentID, bool best_price,
                              bool block) {
  // The lookup runs inside the wrapper, not before it, so what comb_position throws for an unknown
  // id passes through key_error_on_unknown.
  return key_error_on_unknown(
      [&] { return requests::reply(comb_position(s, InstrumentID, best_price, block)); });
}

OpResult get_comb_position_answer(TraderApi& s, const core::Value& CombInstrumentID,
                                  bool best_price, bool block) {
  // Read outside the wrapper below: a value refused as text keeps its own error and is not taken
  // for an unknown instrument.
  const std::string id = kernel::instrument_text(CombInstrumentID, "CombInstrumentID");
  return key_error_on_unknown([&]() -> OpResult {
    std::optional<ledger::PositionRecord> p = get_comb_position(s, id, best_price, block);
    // The dict is created in the closure because the GIL is not held here; making it now would
    // touch Python without it.
    if (!p) return message([] { return nb::object(nb::dict()); });
    return requests::reply(std::move(*p));
  });
}

OpResult insert_comb_action_answer(TraderApi& s, core::NamedValues& i) {
  const bool ok =
      requests::front_query(i, [&](const RequestPtr& r) { return insert_comb_action(s, r); });
  // The caller sees True or None, never False: a false result becomes the null answer.
  return ok ? requests::reply(true) : nullptr;
}

OpResult qry_comb_leg_answer(TraderApi& s, core::NamedValues& i) {
  std::optional<std::vector<std::string>> ids =
      requests::front_query(i, [&](const RequestPtr& r) { return qry_comb_leg(s, r); });
  // No result and an empty result differ: nullopt answers None, while an engaged but empty list
  // goes on and answers an empty set.
  if (!ids) return nullptr;
  // The ids move into the closure, which outlives this call. As a set the answer drops order and
  // repeats: "a", "b", "a" reads as {"a", "b"}.
  return message([ids = std::move(*ids)] {
    nb::set out;
    for (const std::string& id : ids) out.add(nb::str(id.data(), id.size()));
    return nb::object(out);
  });
}

OpResult get_comb_action_pos_answer(TraderApi& s) {
  // The capture calls get_comb_action_pos now, on the serving thread; only the conversion waits
  // for the reader.
  return message([book = get_comb_action_pos(s)] { return nb::object(to_python(book)); });
}

OpResult qry_symbol_comb_uncomb_answer(TraderApi& s, const std::vector<std::string>& ExchangeID) {
  // The survey, too, runs as the closure is made, and its errors leave from here; survey_dict
  // needs the GIL, so it stays inside.
  return message(
      [r = qry_symbol_comb_uncomb(s, ExchangeID)] { return nb::object(survey_dict(r)); });
}

// Both keys are set whatever the survey found, so a reader can index them without checking.
nb::dict survey_dict(const combinations::CombSurvey& r) {
  nb::dict d;
  d["symbol_combs"] = to_python(r.symbol_combs);
  d["symbol_uncombs"] = to_python(r.symbol_uncombs);
  return d;
}

std::vector<std::string> exchange_ids(nb::handle ExchangeID) {
  // None is turned away before ids_of, so the error names the argument and the forms it takes.
  if (ExchangeID.is_none()) throw nb::type_error("ExchangeID must be text or a list of texts");
  return ids_of(ExchangeID, false, "ExchangeID");
}

VELMORA_OPERATION(Requests, "get_comb_position", [](TraderApi& s, OpCall& c) {
  return get_comb_position_answer(s, c.args[0], core::truthy(c.args[1]), c.block);
});

VELMORA_OPERATION(Requests, "insert_comb_action",
                  [](TraderApi& s, OpCall& c) { return insert_comb_action_answer(s, c.request); });

VELMORA_OPERATION(Requests, "qry_comb_leg",
                  [](TraderApi& s, OpCall& c) { return qry_comb_leg_answer(s, c.request); });

VELMORA_OPERATION(Requests, "get_comb_action_pos",
                  [](TraderApi& s, OpCall&) { return get_comb_action_pos_answer(s); });

// ExchangeID: one exchange id or a list of them, read where it lives, with the GIL.
VELMORA_OPERATION(Requests, "qry_symbol_comb_uncomb", [](TraderApi& s, OpCall& c) {
  // Declared outside the block so that the ids outlast the GIL scope: the survey then works on
  // plain strings with the GIL given back.
  std::vector<std::string> exchanges;
  {
    nb::gil_scoped_acquire gil;
    // The handle only borrows the object and adds no reference; c.objects must hold it until the
    // ids are copied out.
    exchanges = exchange_ids(nb::handle(c.objects[0].ptr()));
  }
  return qry_symbol_comb_uncomb_answer(s, exchanges);
});

}  // namespace velmora::korvane::trader
