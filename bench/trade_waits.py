"""Fills while the order side lags: how late each fill is booked.

Run by hand after `make install`:
    .venv/bin/python bench/trade_waits.py [fills] [--runs N] [--beside PYTHON]
A session on a small paper account rests `fills` buy orders of rb2601 a point apart, and each is
in its order book. Then the order-return consumer falls behind, as under a burst of order returns
of the account's other sessions (an item it must log holds it until the run ends), and ticks fill
the orders one by one, GAP seconds apart. Each trade return waits for the order returns the front
delivered before it, at most `order_of_trade_wait`, then is booked over the order its book holds.
Prints, for `order_of_trade_wait` WAIT and 0 (the floor: nothing waited for), the seconds from
each tick to its fill's trade event, and the largest. --beside runs the same bench in another
build's interpreter and prints its lines under this build's.
"""

import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tests")]

import beside  # noqa: E402
from live_session import (SHORT, USER, HeldItem, rb_exchange, set_settings,  # noqa: E402
                          started_sessions, wait_for)
from velmora import linkwell  # noqa: E402

PRICE = 3500.0
GAP = 0.3
WAIT = 1.0
RB = dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
          VolumeMultiple=10, PriceTick=1.0, MaxLimitOrderVolume=500, MinLimitOrderVolume=1,
          ExpireDate="20260115")


def tick(ask):
    return dict(InstrumentID="rb2601", ExchangeID="SHFE", LastPrice=PRICE, BidPrice1=ask - 1,
                BidVolume1=50, AskPrice1=ask, AskVolume1=1, Volume=100, UpdateTime="09:30:00",
                PreSettlementPrice=PRICE, LowerLimitPrice=PRICE * 0.9,
                UpperLimitPrice=PRICE * 1.1)


def exchange():
    ex = rb_exchange(RB, margin=0.1, close_today=0.0002)
    # A lot from an earlier day: the start-up asks for the instrument's quote.
    ex.load_position_details(USER, [dict(
        InstrumentID="rb2601", ExchangeID="SHFE", Direction="0", OpenDate="20261201",
        TradeID="      101", Volume=1, OpenPrice=PRICE, TradeType="0", TradingDay="20261212",
        HedgeFlag="1", LastSettlementPrice=PRICE, SettlementPrice=PRICE)])
    ex.publish(tick(PRICE + 1))
    return ex


def channels():
    return {name: linkwell.ThreadChan()
            for name in ("rtn_queue", "ans_queue", "ans_order_queue", "quote_queue")}


def trade_times(chan, count, timeout):
    """{TradeID: when its trade event came}, until count trades came or the time-out."""
    seen, end = {}, time.monotonic() + timeout
    while len(seen) < count and time.monotonic() < end:
        try:
            event = chan.get(timeout=0.05)
        except Exception:
            continue
        if isinstance(event, dict) and "trade" in event:
            for t in event["trade"].values():
                seen.setdefault(t["TradeID"], time.monotonic())
    return seen


def one_session(fills, wait):
    """The seconds from each tick to its fill's trade event, with order_of_trade_wait `wait`."""
    set_settings(dict(SHORT, flow_control_window=0.01, order_of_trade_wait=wait))
    ex = exchange()
    front = ex.open_trader_front()
    held = HeldItem()
    with tempfile.TemporaryDirectory(prefix="velmora-trade-waits-") as folder:
        starting = started_sessions(folder, front, Notify=channels,
                                    quote_queue=linkwell.ThreadChan)
        start = next(starting)
        try:
            api = start()
            assert wait_for(lambda: "rb2601" in api._Quote)
            prices = [PRICE - 1 - k for k in range(fills)]
            ids = []
            for p in prices:
                (oid,) = api.insert_order(dict(
                    InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open",
                    Volume=1, LimitPrice=p, HedgeFlag="1", advanced=None, OrderMemo="",
                    avoid_self_trade=False))
                ids.append(oid)
            # Each resting in the book with its exchange's number, before the order side lags.
            assert wait_for(lambda: all(
                api._OrderDict.get(oid, {}).get("OrderStatus") == "3" for oid in ids), timeout=10)
            api._OnRtnOrderqueue.put(held)
            assert held.taken.wait(5.0)
            rtn = api._Notify["rtn_queue"]
            while not rtn.empty():
                rtn.get_nowait()
            came = {}
            # Watched from before the first tick, on a thread of its own.
            watcher = threading.Thread(target=lambda: came.update(
                trade_times(rtn, fills, timeout=fills * (2 * wait + GAP) + 10.0)))
            watcher.start()
            ticked = []
            for p in prices:
                ticked.append(time.monotonic())
                ex.publish(tick(p))
                time.sleep(GAP)
            watcher.join()
            trades = [t.TradeID for t in ex.trades(USER)]
            return [round(came[t] - at, 3) if t in came else None
                    for t, at in zip(trades, ticked)]
        finally:
            held.go.set()
            next(starting, None)
            ex.close()


def run_once(fills):
    return {"wait": one_session(fills, WAIT), "floor": one_session(fills, 0.0)}


def line(figures):
    def show(xs):
        known = [x for x in xs if x is not None]
        return f"{' '.join(f'{x:.2f}' if x is not None else '-' for x in xs)} (largest " \
               f"{max(known) if known else '-'})"
    return f"order_of_trade_wait {WAIT} s: {show(figures['wait'])}; 0 s: {show(figures['floor'])}"


if __name__ == "__main__":
    a = beside.parser("fills", 8, "fills in each session", 1).parse_args()
    beside.runs(a, os.path.abspath(__file__), run_once, line)
