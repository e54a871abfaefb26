// _coretest.quotes: ticks put on a quote channel the way a market-data
// producer puts them (native records), and the quote rules over records
// built from dicts, without a session.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include "core/record_py.h"
#include "korvane/trader/market/completion.h"
#include "korvane/trader/market/spread.h"
#include "korvane/trader/market/tick_filter.h"
#include "korvane/trader/session/quote_messages.h"
#include "linkwell/thread_chan.h"

namespace nb = nanobind;
namespace core = velmora::core;
namespace ledger = velmora::korvane::trader::ledger;
namespace market = velmora::korvane::trader::market;

namespace velmora::coretest {

void bind_quotes_hooks(nb::module_ h) {
  // A tick read from a dict, normalised as its producer normalises it, put
  // on chan as a native record.
  h.def(
      "put_tick",
      [](linkwell::ThreadChan& chan, nb::handle tick, bool normalise) {
        auto q = core::from_dict<ledger::QuoteRecord>(tick);
        if (normalise) market::volume_zero(q);
        nb::gil_scoped_release unlocked;
        chan.put_native(korvane::trader::quote_message(std::move(q)));
      },
      nb::arg("chan"), nb::arg("tick"), nb::arg("normalise") = true);
  h.def("spread_price", [](nb::handle leg1, nb::handle leg2) {
    auto q1 = core::from_dict<ledger::QuoteRecord>(leg1);
    auto q2 = core::from_dict<ledger::QuoteRecord>(leg2);
    return core::to_dict(market::spread_price(market::leg_of(q1), market::leg_of(q2)));
  });
  h.def("unchanged", [](nb::handle tick, nb::handle stored) {
    return market::unchanged(core::from_dict<ledger::QuoteRecord>(tick),
                             core::from_dict<ledger::QuoteRecord>(stored));
  });
}

}  // namespace velmora::coretest
