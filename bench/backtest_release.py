"""Backtests made and ended one after the other in one process: threads and memory stay flat.

Run by hand after `make install`: .venv/bin/python bench/backtest_release.py [--runs 50] [--quotes 500]

Each run is a BackTest engine on N recorded quotes of one instrument, replayed through a
TraderBackTestApi to a strategy that opens on every 10th quote and closes on the next, taken to
its end marker and then ended with `velmora.backtest.end_backtest`. Prints, after the first run
and after each tenth of the runs, the process's threads (every OS thread, the session's C++
workers included) and its resident memory. Without the end, every backtest leaves its workers
and its books behind (--no-end shows it).
"""

import argparse
import gc
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from backtest_replay import INSTRUMENT, quotes, rss_mb  # noqa: E402

from velmora import linkwell  # noqa: E402
from velmora.backtest import BackTest, end_backtest  # noqa: E402
from velmora.libs import korvane  # noqa: E402


def threads():
    return len(os.listdir("/proc/self/task"))


def one_backtest(n, folder, table, end=True):
    engine = BackTest(symbol_infos=INSTRUMENT, quotes=table, balance=1e6, result_file=folder)
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    requests = linkwell.ThreadChan()
    api = korvane.TraderBackTestApi("", "", "", engine, Reqqueue=requests, Notify=notify,
                                    quote_queue=linkwell.ThreadChan(), flowfile=folder)
    notify["ans_queue"].get()
    seen = 0
    while "backtestfinished" not in (message := notify["quote_queue"].get()):
        quote = message["quote"]
        seen += 1
        if seen % 10 in (0, 1):
            requests.put(dict(reqfuncname="insert_order", ReqID=seen, InstrumentID="rb2601",
                              ExchangeID="SHFE", Direction="Buy" if seen % 10 == 0 else "Sell",
                              Offset="Open" if seen % 10 == 0 else "CloseToday", Volume=1,
                              LimitPrice=quote["LastPrice"], _signal_quote=quote))
            notify["ans_queue"].get()
        notify["rtn_queue"].clear()
    if end:
        assert end_backtest(api), "a worker did not end"


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--quotes", type=int, default=500)
    parser.add_argument("--no-end", action="store_true", help="leave each backtest as it is")
    args = parser.parse_args(argv)
    table = quotes(args.quotes)
    with tempfile.TemporaryDirectory() as folder:
        print(f"before: threads {threads()}, RSS {rss_mb():.1f} MB")
        for run in range(1, args.runs + 1):
            one_backtest(args.quotes, folder, table, end=not args.no_end)
            gc.collect()
            if run == 1 or run % max(1, args.runs // 10) == 0:
                print(f"after {run:3d} backtests: threads {threads()}, RSS {rss_mb():.1f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
