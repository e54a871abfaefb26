// TraderApi: quotes and funds as Python reaches them: the quote and funds
// queries, the spread quote of two legs, the quote normalisation and the
// quote thread's body. Python values are read and made here only.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "bindings/korvane/leg_quote.h"
#include "bindings/korvane/trader_bind.h"
#include "core/gil.h"
#include "core/record_py.h"
#include "korvane/kernel/py_forms.h"
#include "korvane/rules/market/completion.h"
#include "korvane/rules/market/spread.h"
#include "korvane/sessions/requests/request_py.h"
#include "korvane/sessions/live/quote_queries.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace kernel = velmora::korvane::kernel;
namespace trader = velmora::korvane::trader;
namespace market = velmora::korvane::trader::market;
namespace requests = velmora::korvane::trader::requests;
using trader::RequestPtr;
using trader::TraderApi;

namespace velmora::bindings {

namespace {

nb::dict request_dict(nb::handle i) {
  if (!nb::isinstance<nb::dict>(i)) throw nb::type_error("the request must be a dict");
  return nb::borrow<nb::dict>(i);
}

// A query to the front changes the caller's dict: wait_return, then what the
// request engine set, also when the request could not be sent.
void write_back(const RequestPtr& req, const nb::dict& i) { requests::write_back_query(*req, i); }

template <class R, class F>
nb::object front(nb::handle i, F&& query) {
  nb::dict d = request_dict(i);
  RequestPtr req = requests::request_from_python(d, "i");
  std::optional<R> r;
  try {
    velmora::core::GilUnlocked unlocked;
    r = query(req);
  } catch (...) {
    write_back(req, d);
    throw;
  }
  write_back(req, d);
  return r ? nb::object(kernel::to_python(*r)) : nb::none();
}

nb::object get_quote(TraderApi& self, nb::handle i) {
  nb::dict d = request_dict(i);
  RequestPtr req = requests::request_from_python(d, "i");
  trader::QuoteAnswer a;
  try {
    velmora::core::GilUnlocked unlocked;
    a = trader::get_quote(self, req);
  } catch (...) {
    write_back(req, d);
    throw;
  }
  write_back(req, d);
  return a.quote ? nb::object(kernel::to_python(*a.quote)) : nb::none();
}

nb::object get_market_data(TraderApi& self, nb::handle i) {
  return front<trader::ledger::QuoteRecord>(
      i, [&](const RequestPtr& r) { return trader::get_market_data(self, r); });
}

nb::object get_account_ctp(TraderApi& self, nb::handle i) {
  return front<trader::ledger::AccountRecord>(
      i, [&](const RequestPtr& r) { return trader::get_account_ctp(self, r); });
}

nb::object get_account(TraderApi& self) {
  trader::ledger::AccountRecord a;
  {
    velmora::core::GilUnlocked unlocked;
    a = trader::get_account(self);
  }
  return kernel::to_python(a);
}

nb::object spread_price(TraderApi&, nb::handle quote_leg1, nb::handle quote_leg2) {
  market::LegQuote l1 = leg_from(quote_leg1, "quote_leg1");
  market::LegQuote l2 = leg_from(quote_leg2, "quote_leg2");
  return core::to_dict(market::spread_price(l1, l2));
}

nb::object volume_zero(TraderApi&, nb::handle quote) { return volume_zero_dict(quote); }

}  // namespace

// Clears, in the caller's own dict, the prices no volume stands behind.
nb::object volume_zero_dict(nb::handle quote) {
  // A volume counts as none when it equals 0 as Python compares (0, 0.0, -0.0); a value of
  // another kind that does not equal 0 stands for some volume.
  const nb::int_ zero(0);
  auto number = [&](const char* key) {
    nb::object v = quote[key];
    return v.equal(zero) ? 0.0 : 1.0;
  };
  double levels[10];
  for (int i = 0; i < 10; ++i) levels[i] = number(market::kLevelVolumes[i]);
  const std::uint32_t cleared = market::prices_without_volume(number("Volume"), levels);
  for (int i = 0; i < 17; ++i)
    if (cleared & (1u << i)) quote[market::kVolumePrices[i]] = nb::float_(NAN);
  return nb::borrow(quote);
}

// A leg's quote from any mapping holding the keys; a missing one raises KeyError as the mapping
// does.
market::LegQuote leg_from(nb::handle m, const char* name, NanVolume nan_volume) {
  // Text, bytes and sequences index by position: a leg's id would fail on its first key with
  // words that name no parameter.
  PyObject* p = m.ptr();
  if (!PyMapping_Check(p) || PyUnicode_Check(p) || PyBytes_Check(p) || PyByteArray_Check(p) ||
      PyList_Check(p) || PyTuple_Check(p))
    throw nb::type_error((std::string(name) +
                          " must be the leg's quote record (a mapping such as _Quote holds), got " +
                          nb::type_name(m.type()).c_str())
                             .c_str());
  market::LegQuote l;
  auto read = [&](const std::string& key, auto& out) {
    nb::object v = m[key.c_str()];
    core::from_python(v, out, key.c_str());
  };
  // The spread's volume is the smaller of the two legs', the other leg's on a tie: a volume no
  // int bounds is never the smaller.
  auto read_volume = [&](const std::string& key, int& out) {
    nb::object v = m[key.c_str()];
    if (nan_volume == NanVolume::NeverSmaller && nb::isinstance<nb::float_>(v) &&
        std::isnan(nb::cast<double>(v))) {
      out = std::numeric_limits<int>::max();
      return;
    }
    core::from_python(v, out, key.c_str());
  };
  read("LastPrice", l.LastPrice);
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i + 1);
    read("AskPrice" + n, l.AskPrice[i]);
    read("BidPrice" + n, l.BidPrice[i]);
    read_volume("AskVolume" + n, l.AskVolume[i]);
    read_volume("BidVolume" + n, l.BidVolume[i]);
  }
  read("LowerLimitPrice", l.LowerLimitPrice);
  read("UpperLimitPrice", l.UpperLimitPrice);
  return l;
}

void bind_trader_quotes(const SessionClass& c) {
  c.def("get_quote", "(self, i)", nullptr, &get_quote);
  c.def("get_market_data", "(self, i)", nullptr, &get_market_data);
  c.def("get_account_ctp", "(self, i)", nullptr, &get_account_ctp);
  c.def_trading("get_account", &get_account);
  c.def("_volume_zero", "(self, quote)", nullptr, &volume_zero);
  c.def_trading("spread_price", &spread_price);
}

}  // namespace velmora::bindings
