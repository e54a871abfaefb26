// TraderApi: the two price tests offered to users. The exact tick test answers a bool or raises
// decimal.InvalidOperation where the decimal remainder has none; check_price reads the price tick
// of the quote's instrument (KeyError when it has no record) and answers a bool.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/rules/entry/price_checks.h"
#include "korvane/sessions/live/trader_api.h"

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

// A quote field the test reaches: KeyError naming it when the quote does not hold it, as a
// lookup in the quote would.
void need(nb::handle quote, const char* key) {
  nb::str k(key);
  const int found = PySequence_Contains(quote.ptr(), k.ptr());
  if (found < 0) throw nb::python_error();
  if (!found) {
    PyErr_SetObject(PyExc_KeyError, k.ptr());
    throw nb::python_error();
  }
}

// The fields a test reaches depend on the ones before: the bounds of each range are read only
// while the price is still inside it, so a quote may lack what a decided test never reads.
bool check_price(TraderApi& self, nb::handle quote, nb::handle price) {
  const auto q = core::from_dict<ledger::QuoteRecord>(quote);
  if (price.is_none()) {
    need(quote, "BidPrice1");
    need(quote, "UpperLimitPrice");
    if (q.BidPrice1 == q.UpperLimitPrice) return true;
    need(quote, "AskPrice1");
    need(quote, "LowerLimitPrice");
    return entry::check_price(q);
  }
  need(quote, "InstrumentID");
  std::optional<double> tick;
  {
    velmora::core::GilUnlocked unlocked;
    std::lock_guard lk(self.ledger.data_lock);
    if (const auto* ins = self.ledger.ProductPropertyDict.find(q.InstrumentID))
      tick = ins->PriceTick;
  }
  if (!tick) throw nb::key_error(q.InstrumentID.c_str());
  if (!is_number(price)) return false;
  const double p = nb::cast<double>(price);
  // Off the tick, or no number at all: no bound is read.
  if (!entry::on_tick(*tick, p)) return false;
  need(quote, "LowerLimitPrice");
  if (!(q.LowerLimitPrice <= p)) return false;
  need(quote, "UpperLimitPrice");
  if (!(p <= q.UpperLimitPrice)) return false;
  need(quote, "BandingLowerPrice");
  need(quote, "BandingUpperPrice");
  return entry::check_price(q, *tick, p);
}

}  // namespace

void bind_trader_prices(const SessionClass& c) {
  c.def("is_multiple_of_decimal", "(self, dividend, divisor)", nullptr, &is_multiple_of_decimal);
  c.def("check_price", "(self, quote: dict, price: Union[float, None] = None) -> bool", nullptr,
        &check_price);
}

}  // namespace velmora::bindings
