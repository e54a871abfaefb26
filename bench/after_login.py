"""The first moments after a login, in the README's live set-up.

Run by hand after `make install`:
    .venv/bin/python bench/after_login.py [sessions] [--runs N] [--beside PYTHON]
Each session logs in to the demo's paper account with the production settings, a market-data
session beside it. As soon as `True` arrives, a lookup goes on `Reqqueue` and an order on
`Orderqueue`. Prints, in milliseconds after `True` (the slowest of the sessions of a run): the
held instruments' quotes all in the quote book, the lookup's answer, and the order's answer and
first event (the order also waits for the front's request limits, which the start-up's queries
use). Each is watched on a thread of its own from `True` on: no figure waits for another.
--beside runs the same bench in another build's interpreter and prints its lines under this
build's, so the two are measured on the same machine at the same time.
"""

import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE]

import beside  # noqa: E402
from velmora import linkwell, paper  # noqa: E402
from velmora.demo import account  # noqa: E402
from velmora.libs import korvane  # noqa: E402

BROKER, USER, PASSWORD, AUTH = "9999", "demo01", "paper-pw", "0000000000000000"
ORDER = dict(reqfuncname="insert_order", ReqID="order", InstrumentID="rb2601", ExchangeID="SHFE",
             Direction="Buy", Offset="Open", Volume=1, LimitPrice=None, HedgeFlag="1",
             advanced=None, OrderMemo="", avoid_self_trade=False)


def since(t0):
    return 1000.0 * (time.monotonic() - t0)


class Watchers:
    """Waits run side by side, each on a thread of its own. The threads are up before the login,
    so that none starts late: start(t0) lets them go, and each figure is the time from t0 until
    its wait returned."""

    def __init__(self, waits):
        self.go, self.t0 = threading.Event(), None
        self.got, self.failures = {}, []
        self.threads = [threading.Thread(target=self.watch, args=w) for w in waits.items()]
        for t in self.threads:
            t.start()

    def watch(self, name, wait):
        self.go.wait()
        if self.t0 is None:  # stopped before a login
            return
        try:
            wait()
            self.got[name] = since(self.t0)
        except Exception as e:  # a wait that fails names itself; figures() fails the run
            self.failures.append(f"{name}: {e!r}")

    def start(self, t0):
        self.t0 = t0
        self.go.set()

    def stop(self):
        self.go.set()
        for t in self.threads:
            t.join()

    def figures(self, names):
        self.stop()
        if self.failures:
            raise RuntimeError("; ".join(self.failures))
        return {name: self.got[name] for name in names}


def answered(chan, key):
    """A wait for the first item of chan that holds key."""
    def wait():
        while key not in chan.get(timeout=10):
            pass
    return wait


def one_session():
    exchange = paper.Exchange(account.TRADING_DAY)
    front, md_front = exchange.open_trader_front(), exchange.open_md_front()
    exchange.add_account(BROKER, USER, PASSWORD, AuthCode=AUTH, Balance=2_000_000.0)
    account.load(exchange, USER)
    folder = tempfile.mkdtemp(prefix="velmora-after-login-")
    notify = {k: linkwell.ThreadChan()
              for k in ("rtn_queue", "quote_queue", "ans_queue", "ans_order_queue")}
    subscribe, ticks = linkwell.ThreadChan(), linkwell.ThreadChan()
    requests, orders = linkwell.ThreadChan(), linkwell.ThreadChan()
    api = md = None

    def quotes():
        with api.data_lock:
            held = {iid for iid, p in api._Position.items() if p["pos_long"] or p["pos_short"]}
        while True:
            with api.data_lock:
                if held <= set(api._Quote):
                    return
            time.sleep(0.0002)

    waits = {"quotes": quotes, "lookup": answered(notify["ans_queue"], "lookup"),
             "order answer": answered(notify["ans_order_queue"], "order"),
             "order event": answered(notify["rtn_queue"], "order")}
    watchers = Watchers(waits)
    try:
        md = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[md_front.address],
                           Subscribequeue=subscribe, quote_queue=ticks, flowfile=folder)
        api = korvane.TraderApi(BROKER, USER, PASSWORD, AuthCode=AUTH,
                                TradeFrontAddr=[front.address], Reqqueue=requests,
                                Orderqueue=orders, Subscribequeue=subscribe, quote_queue=ticks,
                                Notify=notify, flowfile=folder)
        assert notify["ans_queue"].get(timeout=60) is True
        t0 = time.monotonic()
        # The start-up's events are on the channel by now: the order's own come after them.
        while not notify["rtn_queue"].empty():
            notify["rtn_queue"].get_nowait()
        watchers.start(t0)
        requests.put({"reqfuncname": "get_account", "ReqID": "lookup"})
        orders.put(dict(ORDER))
        return watchers.figures(waits)
    finally:
        watchers.stop()
        for session in (api, md):
            if session is not None:
                session.Release()
        exchange.close()


def run_once(sessions):
    figures = [one_session() for _ in range(sessions)]
    return {k: max(f[k] for f in figures) for k in figures[0]}


def line(r):
    return ", ".join(f"{k} {v:.1f} ms" for k, v in r.items())


def main():
    a = beside.parser("sessions", 5, "sessions per run", runs=3).parse_args()
    beside.runs(a, __file__, run_once, line)


if __name__ == "__main__":
    main()
