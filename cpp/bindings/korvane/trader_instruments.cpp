// TraderApi: the instrument table and the option chains as Python reaches
// them, on the answers the request dispatcher serves too
// (sessions/live/instrument_answers.h).
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>
#include <vector>

#include "bindings/korvane/option_price.h"
#include "bindings/korvane/trader_bind.h"
#include "bindings/korvane/trader_money.h"
#include "core/gil.h"
#include "korvane/sessions/live/instrument_answers.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace trader = velmora::korvane::trader;
namespace market = velmora::korvane::trader::market;
using trader::TraderApi;

namespace velmora::bindings {

namespace {

// Runs f without the GIL and turns its answer into a Python object once the inner scope has ended.
// The pointer is declared outside that scope because to_python builds Python objects and needs the
// GIL back. So f must not touch Python objects: each caller reads its handles into C++ values
// first and captures only those.
template <class F>
nb::object answer(F&& f) {
  linkwell::NativePtr a;
  {
    velmora::core::GilUnlocked unlocked;
    a = f();
  }
  return a->to_python();
}

// A day bound as the request channel reads it: None for none (0), a whole number, else an error
// naming the bound.
int days_of(nb::handle v, const char* name) {
  return korvane::kernel::value_or_empty<int>(core::value_from_python(v, name), name);
}

nb::object get_symbols_info(TraderApi& self, nb::handle ProductID, nb::handle ExchangeID,
                            nb::handle ProductClass, nb::handle OptionsType,
                            nb::handle min_expire_rest_days, nb::handle max_expire_rest_days) {
  market::InstrumentFilter f;
  // The arguments are read one after another before the answer is asked for, so with two bad ones
  // the error comes from the earlier, and no lookup has started.
  f.ProductID = trader::ids_of(ProductID, true, "ProductID");
  f.ExchangeID = instrument_text(ExchangeID, "ExchangeID");
  f.ProductClass = instrument_text(ProductClass, "ProductClass");
  f.OptionsType = instrument_text(OptionsType, "OptionsType");
  f.min_expire_rest_days = days_of(min_expire_rest_days, "min_expire_rest_days");
  f.max_expire_rest_days = days_of(max_expire_rest_days, "max_expire_rest_days");
  return answer([&] { return trader::symbols_info_answer(self, f); });
}

nb::object get_symbol_info(TraderApi& self, nb::handle InstrumentID, nb::handle to_dicts) {
  // Python truth decides, not the type: 0, '' and None ask for rows just as False does.
  const bool dicts = nb::cast<bool>(nb::bool_(to_dicts));
  // Only a single id given as text with to_dicts true takes the one-record path. A list holding
  // one id, or the text with to_dicts=False, goes on to the rows below, so the shape of the answer
  // follows the shape of the argument.
  if (dicts && nb::isinstance<nb::str>(InstrumentID)) {
    const std::string id = core::py_text(InstrumentID, "InstrumentID");
    return answer([&] { return trader::symbol_record_answer(self, id); });
  }
  const std::vector<std::string> ids = trader::ids_of(InstrumentID, false, "InstrumentID");
  return answer([&] { return trader::symbol_rows_answer(self, ids, dicts); });
}

nb::object get_symbol_option(TraderApi& self, nb::handle UnderlyingInstrID,
                             nb::handle OptionsType) {
  const std::string underlying = instrument_text(UnderlyingInstrID, "UnderlyingInstrID");
  const std::string kind = instrument_text(OptionsType, "OptionsType");
  return answer([&] { return trader::symbol_option_answer(self, underlying, kind); });
}

// Needs nothing from the session, which is why that parameter is unnamed. It works on the table
// the caller passes in and keeps the GIL throughout, as its arguments stay Python objects.
nb::object get_option(TraderApi&, nb::handle underlying_price, nb::handle price_level,
                      nb::handle group_option) {
  return option_pick_of(underlying_price, price_level, group_option);
}

}  // namespace

void bind_trader_instruments(const SessionClass& c) {
  // The defaults stand only in these signature texts, since the C++ functions take plain handles.
  // A parameter added, dropped or moved in a function has to change in its text too.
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
