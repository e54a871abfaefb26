"""The tick path: a tick through the session's quote thread with 50 held instruments.

Run by hand after `make install`: .venv/bin/python bench/tick_path.py
A session on the paper exchange holds a position in each of 50 instruments (two position details
each); every tick changes, so each is completed, stored, marked (position, details, funds) and
pushed: position and funds on "rtn_queue", the quote on "quote_queue" and on one market-data
channel. Printed, each beside a baseline measured in the same run:
- native time per tick: ticks put natively on the quote channel and taken natively off the
  market-data channel, against the same ticks handed over one bare ThreadChan;
- the rate at which a Python reader takes the quotes from "quote_queue" (each becoming a dict
  there), against a bare ThreadChan hand-off of the same dicts between two Python threads.
"""

import os
import tempfile
import threading
import time

from velmora import linkwell, paper
from velmora.libs import _coretest, korvane
from velmora.libs import thosttraderapi as tdapi
from velmora.libs._coretest import quotes as hooks

DAY = "20261212"
HELD = 50
ROUNDS = int(os.environ.get("ROUNDS", 400))  # 20 000 ticks a measurement


def instrument(i):
    iid = f"rb{2601 + i}"
    return tdapi.CThostFtdcInstrumentField(
        InstrumentID=iid, ExchangeID="SHFE", ExchangeInstID=iid, ProductID="rb",
        ProductClass="1", VolumeMultiple=10, PriceTick=1.0, InstLifePhase="1",
        ExpireDate="20271215")


def details(i):
    iid = f"rb{2601 + i}"
    rows = {}
    for n, (direction, opened) in enumerate([("0", DAY), ("1", "20261201")]):
        rows[f"{iid}{opened}{direction}{n}0"] = dict(
            InstrumentID=iid, ExchangeID="SHFE", Direction=direction, OpenDate=opened,
            TradeID=str(n), TradeType="0", Volume=2, TimeFirstVolume=2, OpenPrice=3500.0,
            LastSettlementPrice=3505.0, SettlementPrice=3505.0)
    return rows


def tick(i):
    t = dict(InstrumentID=f"rb{2601 + i}", Volume=1000, LastPrice=3500.0, Turnover=3.5e7,
             PreSettlementPrice=3490.0, LowerLimitPrice=3150.0, UpperLimitPrice=3850.0,
             UpdateTime="09:30:00")
    for k in range(1, 6):
        t.update({f"BidPrice{k}": 3500.0 - k, f"BidVolume{k}": 5,
                  f"AskPrice{k}": 3500.0 + k, f"AskVolume{k}": 5})
    return t


def wait(predicate, timeout=10.0):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            raise TimeoutError
        time.sleep(0.005)


def session(folder):
    for name, value in dict(login_poll=0.01, front_probe_timeout=0.5,
                            flow_control_window=0.01).items():
        setattr(_coretest.settings, name, value)
    ex = paper.Exchange(DAY)
    ex.add_account("4400", "u1", "pw")
    ex.withhold_answer("ReqAuthenticate")  # the books are this script's own
    front = ex.open_trader_front()
    chans = {name: linkwell.ThreadChan() for name in ("quote", "rtn", "quotes", "md")}
    api = korvane.TraderApi(
        "4400", "u1", "pw", AuthCode="code", TradeFrontAddr=[front.address],
        Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
        Notify={"rtn_queue": chans["rtn"], "quote_queue": chans["quotes"]},
        MarketDataqueue=[chans["md"]], quote_queue=chans["quote"], flowfile=folder)
    wait(lambda: len(api._ReqID) == 1)
    for i in range(HELD):
        api.OnRspQryInstrument(instrument(i), None, 900, i == HELD - 1)
    wait(lambda: len(api._ProductPropertyDict) == HELD)
    api.TradingDay = DAY
    book = {}
    for i in range(HELD):
        book.update(details(i))
    api._PositionDetailDict = book
    funds = tdapi.CThostFtdcTradingAccountField(PreBalance=1e7, Balance=1e7, CurrencyID="CNY")
    # A funds answer completes the start-up only for a query sent on the connection now up, once
    # the start-up's own funds query went out: this is that query's answer.
    api.OnRspQryTradingAccount(funds, None,
                               _coretest.requests_startup_request(api, "ReqQryTradingAccount"),
                               True)
    wait(lambda: api._is_login)
    api._Position = {f"rb{2601 + i}": dict(pos_long=2, pos_short=2, open_price_long=3500.0,
                                           position_price_long=3500.0, open_price_short=3500.0,
                                           position_price_short=3500.0) for i in range(HELD)}
    return ex, api, chans


def stop(ex, api, chans):
    """Ends the session's workers and closes the exchange."""
    api.Release()
    for c in (chans["quote"], api._Reqqueue, api._Orderqueue):
        c.put("exception")
    for name in ("_sendReqQryqueue", "_sendReqQryqueue_order", "_sendOnRspqueue",
                 "_OnRtnOrderqueue", "_OnRtnTradequeue", "_save_data_queue"):
        getattr(api, name).put("exception")
    api._RoadOne.put("Disconnected")
    ex.close()


def thread_cpu(name):
    """CPU seconds the process's thread of that name has used (Linux), or None."""
    tick_hz = os.sysconf("SC_CLK_TCK")
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                if f.read().strip() != name[:15]:
                    continue
            with open(f"/proc/self/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / tick_hz
        except OSError:
            continue
    return None


def python_reader_rate(feed, take, n):
    """Items a second a Python reader takes while `feed` runs in a thread of its own."""
    producer = threading.Thread(target=feed)
    start = time.perf_counter()
    producer.start()
    for _ in range(n):
        take()
    elapsed = time.perf_counter() - start
    producer.join()
    return n / elapsed


def main():
    ex, api, chans = session(tempfile.mkdtemp())
    ticks = [tick(i) for i in range(HELD)]
    n = HELD * ROUNDS
    # Warm-up: every instrument quoted and marked once.
    hooks.feed_ticks(chans["quote"], ticks, 5, chans["md"])
    for c in chans.values():
        c.clear()

    # Native: put on the quote channel, through the quote thread, taken off the market-data
    # channel; baseline: the same ticks put on a bare channel and taken off it.
    cpu_before = thread_cpu(api.newquote.name)
    secs = hooks.feed_ticks(chans["quote"], ticks, ROUNDS, chans["md"])
    cpu_after = thread_cpu(api.newquote.name)
    bare = linkwell.ThreadChan()
    bare_secs = hooks.feed_ticks(bare, ticks, ROUNDS, bare)
    per_tick, bare_tick = secs / n * 1e6, bare_secs / n * 1e6
    print(f"held instruments: {HELD}, ticks: {n}")
    print(f"native time per tick through the quote thread: {per_tick:.2f} us "
          f"(bare ThreadChan hand-off: {bare_tick:.2f} us, ratio {per_tick / bare_tick:.1f})")
    if cpu_before is not None and cpu_after is not None:
        print(f"CPU time of the quote thread per tick: {(cpu_after - cpu_before) / n * 1e6:.2f} us")
    for c in chans.values():
        c.clear()

    # Python reader: quotes as dicts off "quote_queue" while ticks are fed natively. The
    # reader keeps one quote of each instrument (what a strategy keeps), for the baseline.
    got = {}

    def take():
        q = chans["quotes"].get()["quote"]
        got[q["InstrumentID"]] = q
    rate = python_reader_rate(
        lambda: hooks.feed_ticks(chans["quote"], ticks, ROUNDS, None), take, n)
    for c in chans.values():
        c.clear()
    # Baseline: the same dicts handed from one Python thread to another over a bare channel.
    plain = linkwell.ThreadChan()

    def put_all():
        for _ in range(ROUNDS):
            for d in got.values():
                plain.put(d)
    def take_plain():
        q = plain.get()
        got[q["InstrumentID"]] = q
    bare_rate = python_reader_rate(put_all, take_plain, n)
    print(f"Python reader of quote_queue: {rate:,.0f} quotes/s "
          f"(bare ThreadChan hand-off of the same dicts: {bare_rate:,.0f}/s, "
          f"ratio {rate / bare_rate:.2f})")

    stop(ex, api, chans)


if __name__ == "__main__":
    main()
