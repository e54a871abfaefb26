// TraderApi: the two price tests offered to users. The exact tick test answers a bool or raises
// decimal.InvalidOperation where the decimal remainder has none; check_price reads the price tick
// of the quote's instrument (KeyError when it has no record) and answers a bool.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "bindings/korvane/trader_bind.h"
#include "core/record_py.h"
#include "korvane/trader/entry/price_checks.h"
#include "korvane/trader/session/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace ledger = velmora::korvane::trader::ledger;
namespace entry = velmora::korvane::trader::entry;
using velmora::korvane::trader::TraderApi;

namespace velmora::bindings {

namespace {

// An int (bool included) or a float, as Python tests isinstance(v, (int, float)).
bool is_number(nb::handle v) {
  return nb::isinstance<nb::int_>(v) || nb::isinstance<nb::float_>(v);
}

bool is_multiple_of_decimal(TraderApi&, nb::handle dividend, nb::handle divisor) {
  if (!is_number(dividend) || !is_number(divisor))
    throw nb::type_error("is_multiple_of_decimal takes two numbers");
  try {
    return entry::is_multiple_of_decimal(nb::cast<double>(dividend), nb::cast<double>(divisor));
  } catch (const std::domain_error& e) {
    nb::object invalid = nb::module_::import_("decimal").attr("InvalidOperation");
    PyErr_SetString(invalid.ptr(), e.what());
    throw nb::python_error();
  }
}

bool check_price(TraderApi& self, nb::handle quote, nb::handle price) {
  const auto q = core::from_dict<ledger::QuoteRecord>(quote);
  if (price.is_none()) return entry::check_price(q);
  std::optional<double> tick;
  {
    nb::gil_scoped_release unlocked;
    std::lock_guard lk(self.ledger.data_lock);
    if (const auto* ins = self.ledger.ProductPropertyDict.find(q.InstrumentID))
      tick = ins->PriceTick;
  }
  if (!tick) throw nb::key_error(q.InstrumentID.c_str());
  if (!is_number(price)) return false;
  return entry::check_price(q, *tick, nb::cast<double>(price));
}

}  // namespace

void bind_trader_prices(const SessionClass& c) {
  c.def("is_multiple_of_decimal", "(self, dividend, divisor)", nullptr, &is_multiple_of_decimal);
  c.def("check_price", "(self, quote: dict, price: Union[float, None] = None) -> bool", nullptr,
        &check_price);
}

}  // namespace velmora::bindings
