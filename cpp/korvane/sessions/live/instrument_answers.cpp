/*
 * Answers instrument lookups in two stages. The operations at the end read their arguments into
 * C++ values and call the answer functions, which copy what they need from the ledger under
 * data_lock and let the lock go. The Python objects are built later from those copies, inside the
 * message, so a slow reader never holds up the ledger. Selecting nothing gives an empty result,
 * except that a lookup of one record by id raises KeyError.
 */
#include "korvane/sessions/live/instrument_answers.h"

#include <nanobind/stl/string.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/py_text.h"
#include "core/record_py.h"
#include "korvane/kernel/instrument_forms.h"
#include "korvane/kernel/op_args.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/market/option_chain.h"
#include "korvane/sessions/requests/live_operations.h"
#include "korvane/sessions/live/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;
using ledger::InstrumentRecord;

namespace {

// Rows taken from the instrument table under data_lock, with its shape.
struct Rows {
  std::vector<InstrumentRecord> rows;
  // Taken from the whole table, so it is there even when no row was selected.
  InstrumentRecord shape;
};

// f runs with data_lock held and must not take it again. The plain auto return yields a value,
// never a reference into the table; pointers inside that value would still dangle once the lock is
// gone.
template <class F>
auto with_table(TraderApi& s, F&& f) {
  std::lock_guard lk(s.ledger.data_lock);
  return f(s.ledger.ProductPropertyData);
}

}  // namespace

std::vector<std::string> ids_of(nb::handle v, bool empty_text_is_none, const char* name) {
  std::vector<std::string> ids;
  if (v.is_none()) return ids;
  if (nb::isinstance<nb::str>(v)) {
    std::string id = core::py_text(v, name);
    // With empty_text_is_none, "" gives no ids, the same as None; without it, "" gives one id that
    // is empty.
    if (!id.empty() || !empty_text_is_none) ids.push_back(std::move(id));
    return ids;
  }
  nb::object it = nb::steal(PyObject_GetIter(v.ptr()));
  if (!it.is_valid()) {
    // Only a TypeError is reworded to name the parameter; another error raised by the object's own
    // iterator passes through unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
    PyErr_Clear();
    throw nb::type_error((std::string(name) + " must be text or a list of texts").c_str());
  }
  while (nb::object i = nb::steal(PyIter_Next(it.ptr()))) ids.push_back(core::py_text(i, name));
  // PyIter_Next returns null both at the end and on an error, so the loop's end alone does not
  // prove the list was read whole.
  if (PyErr_Occurred()) throw nb::python_error();
  return ids;
}

linkwell::NativePtr symbols_info_answer(TraderApi& s, const market::InstrumentFilter& f) {
  bool whole = false;
  Rows r = with_table(s, [&](const std::vector<InstrumentRecord>& table) {
    Rows out{{}, kernel::table_shape(table)};
    std::optional<std::vector<const InstrumentRecord*>> chosen =
        market::select_instruments(table, f);
    whole = !chosen;
    if (whole) {
      out.rows = table;
    } else {
      // The chosen pointers lead into the locked table, so the rows are copied out before the
      // lambda returns.
      for (const InstrumentRecord* p : *chosen) out.rows.push_back(*p);
    }
    return out;
  });
  // Nothing asked for: the instrument table as it stands.
  if (whole) return message([rows = std::move(r.rows)] { return to_table(rows); });
  // Kept as a statement of its own: it needs r.rows before the next call moves them away.
  bool by_date = market::order_by_expiry(r.rows);
  return kernel::instrument_rows_answer(std::move(r.rows), std::move(r.shape), by_date);
}

linkwell::NativePtr symbol_record_answer(TraderApi& s, const std::string& id) {
  std::optional<InstrumentRecord> rec;
  {
    std::lock_guard lk(s.ledger.data_lock);
    if (const InstrumentRecord* p = s.ledger.ProductPropertyDict.find(id)) rec = *p;
  }
  if (!rec) throw nb::key_error(id.c_str());
  return message([rec = std::move(*rec)] { return nb::object(to_python(rec)); });
}

linkwell::NativePtr symbol_rows_answer(TraderApi& s, const std::vector<std::string>& list,
                                       bool dicts) {
  // The set drops repeated ids, and rows follow the table's order, not the list's: asking for b,
  // a, a of a table holding a then b gives a, b. An id the table lacks is passed over without an
  // error.
  const std::set<std::string> ids(list.begin(), list.end());
  Rows r = with_table(s, [&](const std::vector<InstrumentRecord>& table) {
    Rows out{{}, kernel::table_shape(table)};
    for (const InstrumentRecord& row : table)
      if (ids.count(row.InstrumentID)) out.rows.push_back(row);
    return out;
  });
  return message([r = std::move(r), dicts] {
    nb::object frame = core::to_frame(r.rows, &r.shape);
    return dicts ? frame.attr("to_dicts")() : frame;
  });
}

linkwell::NativePtr symbol_option_answer(TraderApi& s, const std::string& underlying,
                                         const std::string& OptionsType) {
  InstrumentRecord shape;
  market::OptionChains chains = with_table(s, [&](const std::vector<InstrumentRecord>& table) {
    // Set within the same lock as the chains, so both describe one state of the table.
    shape = kernel::table_shape(table);
    return market::option_chains(table, underlying, OptionsType);
  });
  return kernel::option_chains_answer(std::move(chains), std::move(shape));
}

// ---- served from the user's request channel

namespace {

using kernel::instrument_text;
using requests::OpCall;
using requests::OpResult;

// The Python value of argument i, read with the GIL taken.
template <class F>
auto with_object(OpCall& c, std::size_t i, F&& f) {
  // Held only while f reads the argument, so f should return plain C++ values: a Python object
  // would outlive the GIL taken here.
  nb::gil_scoped_acquire gil;
  return f(nb::handle(c.objects[i].ptr()));
}

}  // namespace

VELMORA_OPERATION(Requests, "get_symbols_info", [](TraderApi& s, OpCall& c) {
  market::InstrumentFilter f;
  f.ProductID = with_object(c, 0, [](nb::handle v) { return ids_of(v, true, "ProductID"); });
  f.ExchangeID = instrument_text(c.args[1], "ExchangeID");
  f.ProductClass = instrument_text(c.args[2], "ProductClass");
  f.OptionsType = instrument_text(c.args[3], "OptionsType");
  f.min_expire_rest_days = kernel::value_or_empty<int>(c.args[4], "min_expire_rest_days");
  f.max_expire_rest_days = kernel::value_or_empty<int>(c.args[5], "max_expire_rest_days");
  return symbols_info_answer(s, f);
});

VELMORA_OPERATION(Requests, "get_symbol_info", [](TraderApi& s, OpCall& c) -> OpResult {
  const bool dicts = core::truthy(c.args[1]);
  const std::string* id = std::get_if<std::string>(&c.args[0]);
  // Only a single text with dicts set takes this path. A list of one id gives a list holding one
  // dict, and a text without dicts gives a table.
  if (dicts && id) return symbol_record_answer(s, *id);
  std::vector<std::string> ids =
      with_object(c, 0, [](nb::handle v) { return ids_of(v, false, "InstrumentID"); });
  return symbol_rows_answer(s, ids, dicts);
});

VELMORA_OPERATION(Requests, "get_symbol_option", [](TraderApi& s, OpCall& c) {
  std::string underlying;
  core::read_value(c.args[0], underlying, "UnderlyingInstrID");
  return symbol_option_answer(s, underlying, instrument_text(c.args[1], "OptionsType"));
});

}  // namespace velmora::korvane::trader
