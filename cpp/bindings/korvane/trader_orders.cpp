// TraderApi: order entry as Python reaches it. The caller's dict is read into named values, the
// operation runs without the GIL, and what it changed in the request (the keys it and the request
// engine added, the quote it took out) is written back into the caller's own dict.
#include <nanobind/nanobind.h>

#include "bindings/korvane/caller_dict.h"
#include "bindings/korvane/trader_bind.h"
#include "korvane/sessions/live/live_order_entry.h"
#include "korvane/sessions/live/trader_api.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace trader = velmora::korvane::trader;
using trader::TraderApi;

namespace velmora::bindings {

namespace {

using Entry = trader::EntryResult (*)(TraderApi&, core::NamedValues&, const core::UnfitValues&);

template <Entry run>
nb::object entry(TraderApi& self, nb::handle i) {
  return on_caller_dict(i, [&](core::NamedValues& values, const core::UnfitValues& unfit) {
           return run(self, values, unfit);
         })
      .to_python();
}

}  // namespace

void bind_trader_orders(const SessionClass& c) {
  c.def_trading("insert_order", &entry<&trader::insert_order>);
  c.def("cancel_order", "(self, i)", nullptr, &entry<&trader::cancel_order>);
}

}  // namespace velmora::bindings
