/*
 * Answers instrument queries from the ledger in two stages. The rows asked for are copied while
 * data_lock is held; the Python table, dict or list is then built from those copies alone, inside
 * a function handed to message. Tables of selected rows carry the shape of the whole table, so
 * their columns do not depend on which rows matched. The operations at the end unpack the caller's
 * arguments and call the answer functions, except that get_option works on a table the caller
 * passes back and leaves the ledger alone.
 */
#include "korvane/trader/session/instrument_answers.h"

#include <nanobind/stl/string.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/record_py.h"
#include "korvane/desk/py_forms.h"
#include "korvane/trader/market/option_chain.h"
#include "korvane/trader/requests/op_args.h"
#include "korvane/trader/requests/operations.h"
#include "korvane/trader/session/trader_api.h"

namespace velmora::korvane::trader {

namespace nb = nanobind;
using ledger::InstrumentRecord;

namespace {

// A record holding every optional group some row of the table holds: tables
// of selected rows show the whole table's columns.
InstrumentRecord shape_of(const std::vector<InstrumentRecord>& table) {
  InstrumentRecord shape;
  // Groups add up over the rows: if one row holds margin and another holds strike, the shape holds
  // both. An empty table leaves the shape as constructed.
  for (const InstrumentRecord& r : table) {
    if (r.expiry) shape.expiry.emplace();
    if (r.cls) shape.cls.emplace();
    if (r.margin) shape.margin.emplace();
    if (r.commission) shape.commission.emplace();
    if (r.trade_cost) shape.trade_cost.emplace();
    if (r.strike) shape.strike.emplace();
  }
  return shape;
}

// Rows taken from the instrument table under data_lock, with its shape.
struct Rows {
  std::vector<InstrumentRecord> rows;
  InstrumentRecord shape;
};

template <class F>
auto with_table(TraderApi& s, F&& f) {
  // The lock covers f only. What f returns must own its data, since a pointer into the table would
  // be used after the lock is gone.
  std::lock_guard lk(s.ledger.data_lock);
  return f(s.ledger.ProductPropertyData);
}

nb::object frame_of(const Rows& r) { return core::to_frame(r.rows, &r.shape); }

// ExpireDate as calendar dates (the rows were checked to hold dates).
nb::object dated(nb::object frame) {
  nb::module_ pl = nb::module_::import_("polars");
  // The expression keeps the name ExpireDate, so with_columns replaces the text column instead of
  // adding a second one.
  nb::object col =
      pl.attr("col")("ExpireDate").attr("str").attr("strptime")(pl.attr("Date"), "%Y%m%d");
  return frame.attr("with_columns")(col);
}

}  // namespace

// Reads None as no ids, a text as one id, and anything else as an iterable whose items must be
// text. empty_text_is_none decides whether an empty text means no id or is kept as an id. Needs
// the GIL.
std::vector<std::string> ids_of(nb::handle v, bool empty_text_is_none) {
  std::vector<std::string> ids;
  if (v.is_none()) return ids;
  // Text has to be tested before the loop below, because a str is iterable too: "ab" would fall
  // apart into the ids "a" and "b".
  if (nb::isinstance<nb::str>(v)) {
    std::string id = nb::cast<std::string>(v);
    if (!id.empty() || !empty_text_is_none) ids.push_back(std::move(id));
    return ids;
  }
  for (nb::handle i : v) ids.push_back(nb::cast<std::string>(i));
  return ids;
}

linkwell::NativePtr symbols_info_answer(TraderApi& s, const market::InstrumentFilter& f) {
  bool whole = false;
  Rows r = with_table(s, [&](const std::vector<InstrumentRecord>& table) {
    Rows out{{}, shape_of(table)};
    std::optional<std::vector<const InstrumentRecord*>> chosen =
        market::select_instruments(table, f);
    // No value and an empty choice differ: the first stands for the whole table, the second gives
    // a table without rows.
    whole = !chosen;
    if (whole) {
      out.rows = table;
    } else {
      // The chosen pointers lead into the ledger's table, so the records are copied here, while
      // the lock is still held.
      for (const InstrumentRecord* p : *chosen) out.rows.push_back(*p);
    }
    return out;
  });
  // Nothing asked for: the instrument table as it stands.
  if (whole) return message([rows = std::move(r.rows)] { return to_table(rows); });
  // Works on the copies, after data_lock is released, and must come before r is moved into the
  // answer. The flag decides whether ExpireDate becomes a date column.
  bool by_date = market::order_by_expiry(r.rows);
  return message([r = std::move(r), by_date] {
    nb::object frame = frame_of(r);
    return by_date ? dated(frame) : frame;
  });
}

linkwell::NativePtr symbol_record_answer(TraderApi& s, const std::string& id) {
  std::optional<InstrumentRecord> rec;
  {
    std::lock_guard lk(s.ledger.data_lock);
    if (const InstrumentRecord* p = s.ledger.ProductPropertyDict.find(id)) rec = *p;
  }
  // An unknown id raises KeyError at once, before an answer is made, whereas symbol_rows_answer
  // just leaves unknown ids out.
  if (!rec) throw nb::key_error(id.c_str());
  return message([rec = std::move(*rec)] { return nb::object(to_python(rec)); });
}

linkwell::NativePtr symbol_rows_answer(TraderApi& s, const std::vector<std::string>& list,
                                       bool dicts) {
  // As a set, repeated ids do no harm, and the rows come in table order, not in the order of list:
  // asking for b, a, a gives a, b when a stands first in the table.
  const std::set<std::string> ids(list.begin(), list.end());
  Rows r = with_table(s, [&](const std::vector<InstrumentRecord>& table) {
    Rows out{{}, shape_of(table)};
    for (const InstrumentRecord& row : table)
      if (ids.count(row.InstrumentID)) out.rows.push_back(row);
    return out;
  });
  return message([r = std::move(r), dicts] {
    nb::object frame = frame_of(r);
    return dicts ? frame.attr("to_dicts")() : frame;
  });
}

linkwell::NativePtr symbol_option_answer(TraderApi& s, const std::string& underlying,
                                         const std::string& OptionsType) {
  InstrumentRecord shape;
  market::OptionChains chains = with_table(s, [&](const std::vector<InstrumentRecord>& table) {
    // The shape is taken under the same lock as the chains, so both describe one state of the
    // table.
    shape = shape_of(table);
    return market::option_chains(table, underlying, OptionsType);
  });
  return message([chains = std::move(chains), shape = std::move(shape)] {
    nb::list out;
    for (const std::vector<InstrumentRecord>& chain : chains.chains) {
      nb::object frame = core::to_frame(chain, &shape);
      if (chains.dated) frame = dated(frame);
      // Each chain is a frame of its own, so row_index starts at 0 again in every one.
      out.append(frame.attr("with_row_index")("row_index"));
    }
    return nb::object(out);
  });
}

// Copies two columns into plain rows, lets pick_option choose positions among them, and reads the
// answer's cells from the caller's table at those positions. Row i here must therefore stay row i
// of the table: a null value is replaced, never skipped.
nb::object option_pick(nb::handle group_option, double price, long long level) {
  nb::object kinds = group_option.attr("get_column")("OptionsType").attr("to_list")();
  nb::object strikes = group_option.attr("get_column")("StrikePrice").attr("to_list")();
  std::vector<market::ChainRow> rows;
  for (nb::handle k : kinds) {
    market::ChainRow row;
    row.OptionsType = k.is_none() ? std::string() : nb::cast<std::string>(nb::str(k));
    rows.push_back(std::move(row));
  }
  std::size_t i = 0;
  for (nb::handle p : strikes) {
    // A null strike becomes NaN so that later strikes keep their places. The size check stops a
    // write past the rows made from the kinds.
    if (i < rows.size()) rows[i].StrikePrice = p.is_none() ? NAN : nb::cast<double>(p);
    ++i;
  }
  market::OptionPick pick = market::pick_option(rows, price, level);
  auto cell = [&](const char* col, std::optional<std::size_t> at) -> nb::object {
    // A position that was not found gives None for each cell taken from it, so the dict has the
    // same five keys either way.
    if (!at) return nb::none();
    return group_option.attr("get_column")(col)[nb::int_(*at)];
  };
  nb::dict d;
  d["option"] = cell("InstrumentID", pick.option);
  d["strike_price"] = cell("StrikePrice", pick.option);
  d["expire_rest_days"] = cell("expire_rest_days", pick.last);
  d["ExpireDate"] = cell("ExpireDate", pick.last);
  d["spread"] = pick.spread ? nb::object(nb::float_(*pick.spread)) : nb::none();
  return d;
}

// ---- served from the user's request channel

namespace {

using requests::instrument_text;
using requests::OpCall;
using requests::OpResult;

// None counts as 0 days; any other value goes through read_value, with key as its name.
int days_of(const core::Value& v, const char* key) {
  int out = 0;
  if (!core::is_none(v)) core::read_value(v, out, key);
  return out;
}

// The Python value of argument i, read with the GIL taken.
template <class F>
auto with_object(OpCall& c, std::size_t i, F&& f) {
  nb::gil_scoped_acquire gil;
  return f(nb::handle(c.objects[i].ptr()));
}

}  // namespace

VELMORA_OPERATION(Requests, "get_symbols_info", [](TraderApi& s, OpCall& c) {
  market::InstrumentFilter f;
  // ProductID is read from the Python object because it may be a list of ids; the other filters
  // come from the values in c.args.
  f.ProductID = with_object(c, 0, [](nb::handle v) { return ids_of(v, true); });
  f.ExchangeID = instrument_text(c.args[1], "ExchangeID");
  f.ProductClass = instrument_text(c.args[2], "ProductClass");
  f.OptionsType = instrument_text(c.args[3], "OptionsType");
  f.min_expire_rest_days = days_of(c.args[4], "min_expire_rest_days");
  f.max_expire_rest_days = days_of(c.args[5], "max_expire_rest_days");
  return symbols_info_answer(s, f);
});

VELMORA_OPERATION(Requests, "get_symbol_info", [](TraderApi& s, OpCall& c) -> OpResult {
  const bool dicts = core::truthy(c.args[1]);
  const std::string* id = std::get_if<std::string>(&c.args[0]);
  // Only a single text id with dicts set takes the one-record path and gets one dict. A list of
  // ids, or a text without dicts, goes to symbol_rows_answer and gets a list of dicts or a table.
  if (dicts && id) return symbol_record_answer(s, *id);
  return symbol_rows_answer(s, with_object(c, 0, [](nb::handle v) { return ids_of(v, false); }),
                            dicts);
});

VELMORA_OPERATION(Requests, "get_symbol_option", [](TraderApi& s, OpCall& c) {
  std::string underlying;
  core::read_value(c.args[0], underlying, "UnderlyingInstrID");
  return symbol_option_answer(s, underlying, instrument_text(c.args[1], "OptionsType"));
});

// The chain is a table the caller took from get_symbol_option: read where it lives, with the GIL.
VELMORA_OPERATION(Requests, "get_option", [](TraderApi&, OpCall& c) {
  double price = 0.0;
  long long level = 0;
  core::read_value(c.args[0], price, "underlying_price");
  core::read_value(c.args[1], level, "price_level");
  return with_object(c, 2, [&](nb::handle table) {
    return requests::reply_python(option_pick(table, price, level));
  });
});

}  // namespace velmora::korvane::trader
