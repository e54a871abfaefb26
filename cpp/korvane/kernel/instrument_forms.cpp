/*
 * Turns instrument records into polars frames and picks one option out of such a frame. The two
 * answer functions only move the rows and their shape into a callable, so the frames are built
 * when the answer is converted. option_pick() goes the other way: it reads two columns into plain
 * rows, lets the rules choose row positions and fetches the cells at those positions from the
 * frame.
 */
#include "korvane/kernel/instrument_forms.h"

#include <nanobind/stl/string.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"

namespace velmora::korvane::kernel {

namespace nb = nanobind;

namespace {

// ExpireDate as calendar dates (the rows were checked to hold dates).
nb::object dated(nb::object frame) {
  // The expression keeps the name ExpireDate, so with_columns replaces the text column: "20250117"
  // becomes the date 2025-01-17.
  nb::module_ pl = nb::module_::import_("polars");
  nb::object col =
      pl.attr("col")("ExpireDate").attr("str").attr("strptime")(pl.attr("Date"), "%Y%m%d");
  return frame.attr("with_columns")(col);
}

}  // namespace

InstrumentRecord table_shape(const std::vector<InstrumentRecord>& table) {
  InstrumentRecord shape;
  for (const InstrumentRecord& r : table) {
    // Only the presence of a group matters, so it is filled with defaults. One row with just
    // expiry and another with just strike give a shape holding both.
    if (r.expiry) shape.expiry.emplace();
    if (r.cls) shape.cls.emplace();
    if (r.margin) shape.margin.emplace();
    if (r.commission) shape.commission.emplace();
    if (r.trade_cost) shape.trade_cost.emplace();
    if (r.strike) shape.strike.emplace();
  }
  return shape;
}

linkwell::NativePtr instrument_rows_answer(std::vector<InstrumentRecord> rows,
                                           InstrumentRecord shape, bool by_date) {
  return message([rows = std::move(rows), shape = std::move(shape), by_date] {
    nb::object frame = core::to_frame(rows, &shape);
    return by_date ? dated(frame) : frame;
  });
}

linkwell::NativePtr option_chains_answer(trader::market::OptionChains chains,
                                         InstrumentRecord shape) {
  return message([chains = std::move(chains), shape = std::move(shape)] {
    nb::list out;
    for (const std::vector<InstrumentRecord>& chain : chains.chains) {
      nb::object frame = core::to_frame(chain, &shape);
      if (chains.dated) frame = dated(frame);
      // The index is added to each chain by itself, so it starts again at 0 in every table.
      out.append(frame.attr("with_row_index")("row_index"));
    }
    return nb::object(out);
  });
}

nb::object option_pick(nb::handle group_option, double price, long long level) {
  if (!nb::isinstance(group_option, nb::module_::import_("polars").attr("DataFrame")))
    throw nb::type_error("group_option must be a polars DataFrame");
  nb::object kinds = group_option.attr("get_column")("OptionsType").attr("to_list")();
  nb::object strikes = group_option.attr("get_column")("StrikePrice").attr("to_list")();
  std::vector<trader::market::ChainRow> rows;
  for (nb::handle k : kinds) {
    trader::market::ChainRow row;
    // A null kind still gets a row, with empty text: positions in rows must match those in the
    // frame, since cell() reads by them.
    row.OptionsType = k.is_none() ? std::string() : nb::cast<std::string>(nb::str(k));
    rows.push_back(std::move(row));
  }
  std::size_t i = 0;
  for (nb::handle p : strikes) {
    // A null strike stays NaN for the same reason, while a value that is no number is refused.
    double strike = NAN;
    if (!p.is_none() && !nb::try_cast(p, strike))
      throw nb::type_error("group_option's StrikePrice must hold numbers");
    if (i < rows.size()) rows[i].StrikePrice = strike;
    ++i;
  }
  trader::market::OptionPick pick = trader::market::pick_option(rows, price, level);
  auto cell = [&](const char* col, std::optional<std::size_t> at) -> nb::object {
    if (!at) return nb::none();
    return group_option.attr("get_column")(col)[nb::int_(*at)];
  };
  nb::dict d;
  d["option"] = cell("InstrumentID", pick.option);
  d["strike_price"] = cell("StrikePrice", pick.option);
  // The expiry cells are read at pick.last, not pick.option, so each pair is None only when its
  // own position is unset.
  d["expire_rest_days"] = cell("expire_rest_days", pick.last);
  d["ExpireDate"] = cell("ExpireDate", pick.last);
  d["spread"] = pick.spread ? nb::object(nb::float_(*pick.spread)) : nb::none();
  return d;
}

}  // namespace velmora::korvane::kernel
