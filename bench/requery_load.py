"""The session's own re-queries per order: under the front's query limit against a user's funds
queries, and with no limit in the way while orders fill one after another.

Run by hand after `make install`:
    .venv/bin/python bench/requery_load.py [orders] [--runs N] [--beside PYTHON]
Every fill and every order status that ends an order's time in the book asks for funds and
positions again; an ask while an identical one still waits to be sent adds nothing. Two runs
each time:
- query limit: a session on a small paper account with the production flow-control window (the
  front's query limit per second) places `orders` orders (35) that fill at once, one after
  another, while a user asks for the funds (get_account_ctp) over and over;
- no limit: the order path's session (bench/order_path.py: its quote held, limits far away)
  places 300 orders through its order channel, in bursts of 100 and one at a time.
Prints for each the requests the session numbered per order (the user's funds queries left out),
of them the funds and the positions re-queries, and the time an order took; for the first the
user's waits too. --beside runs the same bench in another build's interpreter and prints its
lines under this build's, run for run: the previous version's, built in a folder of its own
(`git worktree add /tmp/prev COMMIT`, then `make install` there).
"""

import json
import os
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "fills")]

import beside  # noqa: E402
import fill_account  # noqa: E402
import order_path  # noqa: E402
from fill_helpers import place  # noqa: E402
from live_session import SHORT, set_settings, started_sessions, wait_for  # noqa: E402
from velmora.libs import _coretest  # noqa: E402

FUNDS, POSITIONS = "ReqQryTradingAccount", "ReqQryInvestorPosition"


def settings(values):
    """Sets the settings; an earlier build (--beside) may lack some of them: those are left out.
    Every request of a run stays in the registry, to be counted by its name."""
    values = dict(values, requests_kept=1_000_000)
    set_settings({k: v for k, v in values.items() if hasattr(_coretest.settings, k)})


def counted(api, first, orders, user_asked, seconds):
    names = [r["reqfuncname"] for n, r in api._ReqID.items() if n > first]
    return {"per order": (api._nRequestID - first - user_asked) / orders,
            "funds": (names.count(FUNDS) - user_asked) / orders,
            "positions": names.count(POSITIONS) / orders, "order": seconds / orders}


def settle(api):
    """Until the session has asked all it queued."""
    wait_for(lambda: api._sendReqQryqueue.empty(), timeout=600.0)
    time.sleep(0.5)


def query_limit(orders):
    settings(dict(SHORT, flow_control_window=1.0, query_answer_timeout=30.0,
                  order_answer_timeout=30.0))
    ex = fill_account.paper_exchange(10_000_000.0)
    front = ex.open_trader_front()
    waits, stop = [], threading.Event()
    with tempfile.TemporaryDirectory(prefix="velmora-requery-") as folder:
        starting = started_sessions(folder, front, Notify=fill_account.channels)
        start = next(starting)
        try:
            api = start()
            # The start-up's queries have left the window.
            time.sleep(1.5)

            def user():
                while not stop.is_set():
                    began = time.monotonic()
                    assert api.get_account_ctp({}) is not None
                    waits.append(time.monotonic() - began)

            first = api._nRequestID
            asker = threading.Thread(target=user)
            asker.start()
            began = time.monotonic()
            for k in range(orders):
                direction, offset = ("Buy", "Open") if k % 2 == 0 else ("Sell", "CloseToday")
                place(api, ex, "rb2601", direction, offset, 1)
            placed = time.monotonic() - began
            settle(api)
            stop.set()
            asker.join()
            got = counted(api, first, orders, len(waits), placed)
        finally:
            next(starting, None)
            ex.close()
    return dict(got, longest=max(waits), mean=statistics.mean(waits), asked=len(waits))


def no_limit(rounds=3, count=100):
    order_path.settings()
    settings({})
    with tempfile.TemporaryDirectory(prefix="velmora-requery-") as root:
        ex, front = order_path.exchange_with(0)
        side = order_path.Session(front, order_path.folder_for(root, "session")).start()
        try:
            api = side.api
            order_path.one_at_a_time(side, 0, 10)  # warm-up
            settle(api)
            first, k = api._nRequestID, 10
            began = time.perf_counter()
            for _ in range(rounds):
                order_path.back_to_back(side, k, count)
                order_path.one_at_a_time(side, k + count, count)
                k += 2 * count
            took = time.perf_counter() - began
            settle(api)
            return counted(api, first, k - 10, 0, took)
        finally:
            side.close()
            ex.close()


def line(f):
    text = (f"requests per order {f['per order']:.2f} (funds {f['funds']:.2f}, positions "
            f"{f['positions']:.2f}), {f['order'] * 1e3:.2f} ms per order")
    if "asked" in f:
        text += (f", user's waits longest {f['longest']:.2f} s, mean {f['mean']:.2f} s "
                 f"({f['asked']} asked)")
    return text


def run(orders):
    return {"query limit": query_limit(orders), "no limit": no_limit()}


def main():
    a = beside.parser("orders", 35, "orders placed in the query-limit run", runs=1).parse_args()
    # The session's own lines go to the null device, out of the figures.
    out, sys.stdout = sys.stdout, open(os.devnull, "w", encoding="utf-8")
    for n in range(a.runs):
        got = run(a.orders)
        if a.json:
            print(json.dumps(got), file=out, flush=True)
            continue
        other = beside.other_build(a.beside, __file__, a.orders) if a.beside else None
        print(f"run {n + 1}", file=out)
        for name, figures in got.items():
            print(f"  {name + ', this build':<26}{line(figures)}", file=out)
            if other:
                print(f"  {name + ', beside':<26}{line(other[name])}", file=out)
        out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
