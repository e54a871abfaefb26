#include "korvane/sessions/backtest/order_request.h"

#include <nanobind/stl/string.h>

#include "core/record_py.h"

namespace velmora::korvane::backtest {

namespace nb = nanobind;

namespace {

nb::object item(nb::handle mapping, const char* key) { return mapping[nb::str(key)]; }

// The value's text; a character UTF-8 cannot hold (a lone surrogate) escaped, so that such text
// is refused by the checks like any other unknown text rather than raising.
std::string text(nb::handle mapping, const char* key) { return core::text_form(item(mapping, key)); }

}  // namespace

BacktestOrder read_order(nb::handle request) {
  BacktestOrder o;
  entry::OrderTicket& t = o.ticket;
  nb::object price = item(request, "LimitPrice");
  if (!price.is_none()) {
    double p = 0.0;
    core::from_python(price, p, "LimitPrice");
    t.LimitPrice = p;
  }
  core::from_python(item(request, "Volume"), t.Volume, "Volume");
  t.Direction = text(request, "Direction");
  t.Offset = text(request, "Offset");
  t.InstrumentID = text(request, "InstrumentID");
  t.ExchangeID = text(request, "ExchangeID");
  nb::object signal = item(request, "_signal_quote");
  o.TradingDay = text(signal, "TradingDay");
  core::from_python(item(signal, "ctp_datetime"), o.ctp_datetime, "ctp_datetime");
  return o;
}

}  // namespace velmora::korvane::backtest
