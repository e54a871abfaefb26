// _coretest.quotes: ticks put on a quote channel the way a market-data
// producer puts them (native records), and the quote rules over records
// built from dicts, without a session.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/record_py.h"
#include "korvane/kernel/quote_messages.h"
#include "korvane/rules/market/completion.h"
#include "korvane/rules/market/spread.h"
#include "korvane/rules/market/tick_filter.h"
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
        chan.put_native(korvane::kernel::quote_message(std::move(q)));
      },
      nb::arg("chan"), nb::arg("tick"), nb::arg("normalise") = true);
  // For the tick-path benchmark: puts `rounds` rounds of the ticks on chan
  // (each round a new Volume, so none is dropped as unchanged) and, when
  // done_chan is given, waits until as many items are on it as ticks were put
  // (looking every 50 us, so that no put on it has a reader to wake), all
  // natively; the seconds it took.
  h.def(
      "feed_ticks",
      [](linkwell::ThreadChan& chan, nb::handle ticks, int rounds,
         linkwell::ThreadChan* done_chan) {
        std::vector<ledger::QuoteRecord> qs;
        for (nb::handle t : ticks) qs.push_back(core::from_dict<ledger::QuoteRecord>(t));
        nb::gil_scoped_release unlocked;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
          for (ledger::QuoteRecord q : qs) {
            q.Volume += r + 1;
            chan.put_native(korvane::kernel::quote_message(std::move(q)));
          }
        }
        const std::size_t total = qs.size() * static_cast<std::size_t>(rounds);
        while (done_chan && done_chan->chan().size() < total)
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        const auto end = std::chrono::steady_clock::now();
        if (done_chan) done_chan->chan().clear();
        return std::chrono::duration<double>(end - start).count();
      },
      nb::arg("chan"), nb::arg("ticks"), nb::arg("rounds"), nb::arg("done_chan").none());
  // For the market-data benchmark: empties every channel of chans every 200 us, natively (so
  // that no put on them has a reader to wake), until `total` items have been taken from the
  // first; the seconds it took.
  h.def(
      "drain_channels",
      [](std::vector<linkwell::ThreadChan*> chans, std::size_t total) {
        nb::gil_scoped_release unlocked;
        const auto start = std::chrono::steady_clock::now();
        std::size_t taken = 0;
        while (taken < total) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          for (std::size_t i = 0; i < chans.size(); ++i) {
            const std::size_t n = chans[i]->chan().take_all().size();
            if (i == 0) taken += n;
          }
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      },
      nb::arg("chans"), nb::arg("total"));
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
