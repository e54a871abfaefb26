// TraderApi: the instrument table and the option chains as Python reaches
// them. The selections are made in C++ over copies of the table's records,
// taken under data_lock; the polars tables are made here, at the edge.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bindings/korvane/trader_bind.h"
#include "core/record_py.h"
#include "korvane/trader/market/instrument_query.h"
#include "korvane/trader/market/option_chain.h"
#include "korvane/trader/session/py_forms.h"
#include "korvane/trader/session/trader_api.h"

namespace nb = nanobind;
namespace trader = velmora::korvane::trader;
namespace market = velmora::korvane::trader::market;
using trader::TraderApi;
using trader::ledger::InstrumentRecord;

namespace velmora::bindings {

namespace {

// A record holding every optional group some row of the table holds: tables
// of selected rows show the whole table's columns.
InstrumentRecord shape_of(const std::vector<InstrumentRecord>& table) {
  InstrumentRecord shape;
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
  nb::gil_scoped_release unlocked;
  std::lock_guard lk(s.ledger.data_lock);
  return f(s.ledger.ProductPropertyData);
}

nb::object frame_of(const Rows& r) { return core::to_frame(r.rows, &r.shape); }

// ExpireDate as calendar dates (the rows were checked to hold dates).
nb::object dated(nb::object frame) {
  nb::module_ pl = nb::module_::import_("polars");
  nb::object col =
      pl.attr("col")("ExpireDate").attr("str").attr("strptime")(pl.attr("Date"), "%Y%m%d");
  return frame.attr("with_columns")(col);
}

std::string text_or_empty(nb::handle v) {
  return v.is_none() ? std::string() : nb::cast<std::string>(v);
}

// A text names one id (none for the empty text); a list or tuple names its own.
std::vector<std::string> ids_of(nb::handle v, bool empty_text_is_none) {
  std::vector<std::string> ids;
  if (v.is_none()) return ids;
  if (nb::isinstance<nb::str>(v)) {
    std::string id = nb::cast<std::string>(v);
    if (!id.empty() || !empty_text_is_none) ids.push_back(std::move(id));
    return ids;
  }
  for (nb::handle i : v) ids.push_back(nb::cast<std::string>(i));
  return ids;
}

nb::object get_symbols_info(TraderApi& self, nb::handle ProductID, nb::handle ExchangeID,
                            nb::handle ProductClass, nb::handle OptionsType,
                            nb::handle min_expire_rest_days, nb::handle max_expire_rest_days) {
  market::InstrumentFilter f;
  f.ProductID = ids_of(ProductID, true);
  f.ExchangeID = text_or_empty(ExchangeID);
  f.ProductClass = text_or_empty(ProductClass);
  f.OptionsType = text_or_empty(OptionsType);
  f.min_expire_rest_days = min_expire_rest_days.is_none() ? 0 : nb::cast<int>(min_expire_rest_days);
  f.max_expire_rest_days = max_expire_rest_days.is_none() ? 0 : nb::cast<int>(max_expire_rest_days);
  bool whole = false;
  Rows r = with_table(self, [&](const std::vector<InstrumentRecord>& table) {
    Rows out{{}, shape_of(table)};
    std::optional<std::vector<const InstrumentRecord*>> chosen =
        market::select_instruments(table, f);
    whole = !chosen;
    if (whole) {
      out.rows = table;
    } else {
      for (const InstrumentRecord* p : *chosen) out.rows.push_back(*p);
    }
    return out;
  });
  // Nothing asked for: the instrument table as it stands.
  if (whole) return trader::to_table(r.rows);
  bool by_date = market::order_by_expiry(r.rows);
  nb::object frame = frame_of(r);
  return by_date ? dated(frame) : frame;
}

nb::object get_symbol_info(TraderApi& self, nb::handle InstrumentID, nb::handle to_dicts) {
  const bool dicts = nb::cast<bool>(nb::bool_(to_dicts));
  if (dicts && nb::isinstance<nb::str>(InstrumentID)) {
    const std::string id = nb::cast<std::string>(InstrumentID);
    std::optional<InstrumentRecord> rec;
    {
      nb::gil_scoped_release unlocked;
      std::lock_guard lk(self.ledger.data_lock);
      if (const InstrumentRecord* p = self.ledger.ProductPropertyDict.find(id)) rec = *p;
    }
    if (!rec) throw nb::key_error(id.c_str());
    return trader::to_python(*rec);
  }
  const std::vector<std::string> list = ids_of(InstrumentID, false);
  const std::set<std::string> ids(list.begin(), list.end());
  Rows r = with_table(self, [&](const std::vector<InstrumentRecord>& table) {
    Rows out{{}, shape_of(table)};
    for (const InstrumentRecord& row : table)
      if (ids.count(row.InstrumentID)) out.rows.push_back(row);
    return out;
  });
  nb::object frame = frame_of(r);
  return dicts ? frame.attr("to_dicts")() : frame;
}

nb::object get_symbol_option(TraderApi& self, nb::handle UnderlyingInstrID,
                             nb::handle OptionsType) {
  const std::string underlying = nb::cast<std::string>(UnderlyingInstrID);
  const std::string kind = text_or_empty(OptionsType);
  InstrumentRecord shape;
  market::OptionChains chains = with_table(self, [&](const std::vector<InstrumentRecord>& table) {
    shape = shape_of(table);
    return market::option_chains(table, underlying, kind);
  });
  nb::list out;
  for (std::vector<InstrumentRecord>& chain : chains.chains) {
    nb::object frame = core::to_frame(chain, &shape);
    if (chains.dated) frame = dated(frame);
    out.append(frame.attr("with_row_index")("row_index"));
  }
  return out;
}

nb::object get_option(TraderApi&, nb::handle underlying_price, nb::handle price_level,
                      nb::handle group_option) {
  const double price = nb::cast<double>(underlying_price);
  const long long level = nb::cast<long long>(price_level);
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
    if (i < rows.size()) rows[i].StrikePrice = p.is_none() ? NAN : nb::cast<double>(p);
    ++i;
  }
  market::OptionPick pick = market::pick_option(rows, price, level);
  auto cell = [&](const char* col, std::optional<std::size_t> at) -> nb::object {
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

}  // namespace

void bind_trader_instruments(const SessionClass& c) {
  c.def("get_symbols_info",
        "(self, ProductID: Union[str, List[str]] = '', ExchangeID: str = '', ProductClass: str = "
        "'', OptionsType: str = '', min_expire_rest_days: int = 0, max_expire_rest_days: int = 0) "
        "-> polars.DataFrame",
        nullptr, &get_symbols_info);
  c.def("get_symbol_info", "(self, InstrumentID: Union[str, List[str]], to_dicts=True) -> dict",
        nullptr, &get_symbol_info);
  c.def("get_symbol_option",
        "(self, UnderlyingInstrID: str, OptionsType: str) -> List[polars.DataFrame]", nullptr,
        &get_symbol_option);
  c.def("get_option",
        "(self, underlying_price, price_level, group_option: polars.DataFrame) "
        "-> Dict[str, Union[str, float, int, None]]",
        nullptr, &get_option);
}

}  // namespace velmora::bindings
