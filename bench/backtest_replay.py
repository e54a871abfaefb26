"""The backtest's lock-step replay against its floor, a round-trip strategy's closes over a run
of many fills, and its memory over a long run.

Run by hand after `make install`: .venv/bin/python bench/backtest_replay.py [--long 1000000]

Rate: a BackTest engine on N recorded quotes of one instrument, replayed through a
TraderBackTestApi to a trivial Python strategy that takes each quote from its quote channel (and
drops the position and funds events the marking pushes), beside the floor: one dict handed from
the strategy's thread to a relay thread and back through two queue.Queues, in step, N times, in
the same process. The replay is timed from its first quote (the session's start-up is not
counted, but the time from the session's ready answer to its first quote is printed); replay and
floor alternate --runs times in the one process, and the median of the runs' ratios is printed
with each run's figures.

Round trips: a strategy on DCE (m2601) that opens one lot on one quote and closes it on the next,
over --fills fills, each order put on the request channel and its answer awaited; the median time
of a close (request to answer) over the first and the last --window closes, and their ratio.

Memory: the same replay over --long quotes (default one million), printing the process's resident
memory at each tenth of the run: beyond the engine's table, loaded before the replay starts, and
the result rows the session keeps (none here: the strategy does not trade), it stays flat.
"""

import argparse
import os
import queue
import statistics
import sys
import tempfile
import threading
import time
from datetime import datetime, timedelta

import polars as pl

from velmora import linkwell
from velmora.backtest import BackTest
from velmora.libs import korvane

INSTRUMENT = {"rb2601": dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductClass="1",
                             OptionsType="", StrikePrice=0.0, VolumeMultiple=10, PriceTick=1.0,
                             OpenRatioByMoney=0.1, OpenRatioByVolume=3.0)}


def quotes(n):
    start = datetime(2025, 11, 3, 9, 0, 0)
    step = timedelta(milliseconds=500)
    prices = [3500.0 + (i % 200) for i in range(n)]
    return pl.DataFrame({
        "InstrumentID": ["rb2601"] * n,
        "TradingDay": ["20251103"] * n,
        "datetime": pl.datetime_range(start, start + step * (n - 1), step, eager=True),
        "LastPrice": prices,
        "UpperLimitPrice": [3900.0] * n,
        "LowerLimitPrice": [3100.0] * n,
        "PreSettlementPrice": [3500.0] * n,
        "Volume": list(range(1, n + 1)),
        "Turnover": [p * 10.0 for p in prices],
        "BidPrice1": [p - 1.0 for p in prices],
        "AskPrice1": [p + 1.0 for p in prices],
        "BidVolume1": [5] * n,
        "AskVolume1": [5] * n,
    })


def rss_mb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def end(api, requests):
    """Stops the session's dispatcher and its save thread, its last file written."""
    requests.put("exception")
    api._save_data_queue.put("exception")
    api.savedata.join(10)


def session(engine, folder):
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    requests = linkwell.ThreadChan()
    api = korvane.TraderBackTestApi("", "", "", engine, Reqqueue=requests, Notify=notify,
                                    quote_queue=linkwell.ThreadChan(), flowfile=folder)
    assert notify["ans_queue"].get() is True
    return api, notify, requests


def replay(n, folder, on_progress=None):
    """Seconds the strategy took from the first quote to the end marker, for n quotes."""
    engine = BackTest(symbol_infos=INSTRUMENT, quotes=quotes(n), balance=1e6, result_file=folder)
    api, notify, requests = session(engine, folder)
    ready = time.perf_counter()
    quote_chan, events = notify["quote_queue"], notify["rtn_queue"]
    seen, mark = 0, max(1, n // 10)
    start = None
    while True:
        message = quote_chan.get()
        if start is None:
            start = time.perf_counter()
            replay.first_quote = start - ready
        if "backtestfinished" in message:
            break
        seen += 1
        events.clear()
        if on_progress and seen % mark == 0:
            on_progress(seen)
    took = time.perf_counter() - start
    end(api, requests)
    assert seen == n, (seen, n)
    # The first quote came with no wait: (n - 1) hand-offs were timed.
    return took * n / max(n - 1, 1), api


DCE = {"m2601": dict(InstrumentID="m2601", ExchangeID="DCE", ProductClass="1", OptionsType="",
                     StrikePrice=0.0, VolumeMultiple=10, PriceTick=1.0, OpenRatioByMoney=0.1,
                     OpenRatioByVolume=1.5)}


def round_trip_fills(fills, folder, seen=None, at_end=None):
    """The seconds each of `fills` fills took, request to answer, under a strategy on DCE (m2601)
    that opens one lot on one quote and closes it on the next. seen, a list, keeps the session's
    events (else they are dropped); at_end(api) is called once the session has ended."""
    frame = quotes(fills).with_columns(InstrumentID=pl.lit("m2601"))
    engine = BackTest(symbol_infos=DCE, quotes=frame, balance=1e12, result_file=folder)
    api, notify, requests = session(engine, folder)
    quote_chan, answers, events = notify["quote_queue"], notify["ans_queue"], notify["rtn_queue"]
    took, n = [], 0
    while True:
        message = quote_chan.get()
        if "backtestfinished" in message:
            break
        q = message["quote"]
        n += 1
        opening = n % 2 == 1
        t = time.perf_counter()
        requests.put(dict(reqfuncname="insert_order", ReqID=n, InstrumentID="m2601",
                          ExchangeID="DCE", Direction="Buy" if opening else "Sell",
                          Offset="Open" if opening else "Close", Volume=1,
                          LimitPrice=q["LastPrice"], _signal_quote=q))
        answer = answers.get()
        took.append(time.perf_counter() - t)
        assert isinstance(answer.get(n), dict), answer
        if seen is None:
            events.clear()
        else:
            while not events.empty():
                seen.append(events.get_nowait())
    end(api, requests)
    assert len(api._TradeDict) == fills, len(api._TradeDict)
    if at_end:
        at_end(api)
    return took


def round_trips(fills, window, folder):
    """Median seconds of a close over the first and the last `window` closes of `fills` fills."""
    closes = round_trip_fills(fills, folder)[1::2]
    return statistics.median(closes[:window]), statistics.median(closes[-window:])


def floor(n):
    """Seconds for n dicts handed strategy -> relay -> strategy through two queue.Queues."""
    there, back = queue.Queue(), queue.Queue()

    def relay():
        while (item := there.get()) is not None:
            back.put(item)

    t = threading.Thread(target=relay)
    t.start()
    row = quotes(1).row(0, named=True)
    start = time.perf_counter()
    for _ in range(n):
        there.put(dict(row))
        back.get()
    took = time.perf_counter() - start
    there.put(None)
    t.join()
    return took


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--quotes", type=int, default=50_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--fills", type=int, default=10_000)
    parser.add_argument("--window", type=int, default=200)
    parser.add_argument("--long", type=int, default=1_000_000)
    args = parser.parse_args(argv)
    out = sys.stdout
    with tempfile.TemporaryDirectory() as folder:
        print(f"{args.quotes} quotes, one instrument, a strategy that only takes them; "
              f"replay and floor alternated {args.runs} times")
        ratios = []
        for run in range(args.runs):
            # The replay's progress lines go to the console; here they would drown the figures.
            sys.stdout = open(os.devnull, "w")
            try:
                bare = floor(args.quotes)
                took, _ = replay(args.quotes, folder)
            finally:
                sys.stdout.close()
                sys.stdout = out
            rate, floor_rate = args.quotes / took, args.quotes / bare
            ratios.append(rate / floor_rate)
            print(f"  run {run + 1}: replay {rate:>10,.0f} quotes/s, floor {floor_rate:>10,.0f} "
                  f"quotes/s, replay / floor {rate / floor_rate:.2f}; first quote "
                  f"{replay.first_quote * 1e3:.1f} ms after the ready answer")
        if ratios:
            print(f"  median replay / floor:     {statistics.median(ratios):>10.2f}")

        if args.fills:
            sys.stdout = open(os.devnull, "w")
            try:
                first, last = round_trips(args.fills, args.window, folder)
            finally:
                sys.stdout.close()
                sys.stdout = out
            print(f"\nDCE round trips, {args.fills} fills: a close (request to answer), median of "
                  f"{args.window}: first {first * 1e3:.3f} ms, last {last * 1e3:.3f} ms, "
                  f"x{last / first:.2f}")

        if args.long:
            points = []
            sys.stdout = open(os.devnull, "w")
            try:
                before = rss_mb()
                took, api = replay(args.long, folder,
                                   lambda seen: points.append((seen, rss_mb())))
                rows = len(api._result_data)
            finally:
                sys.stdout.close()
                sys.stdout = out
            print(f"\n{args.long} quotes in {took:.1f} s ({args.long / took:,.0f} quotes/s); "
                  f"resident memory before the engine: {before:,.0f} MB; result rows kept: {rows}")
            for seen, mb in points:
                print(f"  after {seen:>9,} quotes: {mb:>8,.0f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
