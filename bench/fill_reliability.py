"""Fills across front drops: the trade consumer under scripted drops and reconnections.

Run by hand after `make install`: .venv/bin/python bench/fill_reliability.py [cycles]
A session on a small paper account; each cycle places a two-lot order that fills one lot at
once, drops the front and fills the other lot while the front is down, while the session starts
up again, or once it has (tests/fills/front_drops.py). Prints what the books show afterwards:
trades lost or booked twice, trades pushed to the user twice as new fills, whether the details
and every order's status and traded volume equal the exchange's (and how many differ), whether
every worker still runs, the requests the session numbered and those its registry still holds,
and the time taken.
"""

import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "fills")]

from velmora import linkwell, paper  # noqa: E402
from velmora.libs import _coretest  # noqa: E402

import fill_account  # noqa: E402
from front_drops import run  # noqa: E402
from live_session import BROKER, PASSWORD, SHORT, USER, started_sessions  # noqa: E402


def fill_pushes(chan):
    """{trade_id: times pushed as a new fill} from the user's event channel, drained. A start-up
    pushes the whole trade book after its trade query: an event that holds every trade pushed
    before it is taken for that (only the very first order's trades could be mistaken)."""
    seen, pushed = set(), {}
    while not chan.empty():
        event = chan.get(timeout=1.0)
        ids = set(event.get("trade") or ()) if isinstance(event, dict) else set()
        if not ids:
            continue
        if not (seen and seen <= ids):
            for t in ids:
                pushed[t] = pushed.get(t, 0) + 1
        seen |= ids
    return pushed


def main(cycles):
    for name, value in dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0,
                            order_answer_timeout=5.0, order_of_trade_wait=1.0).items():
        setattr(_coretest.settings, name, value)
    ex = paper.Exchange(fill_account.DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=10_000_000.0)
    fill_account.load(ex)
    front = ex.open_trader_front()
    with tempfile.TemporaryDirectory(prefix="velmora-fills-") as folder:
        starting = started_sessions(folder, front, Notify=fill_account.channels)
        start = next(starting)
        try:
            api = start()
            began = time.monotonic()
            result = run(api, ex, cycles)
            result["seconds"] = round(time.monotonic() - began, 1)
            result["requests"] = api._nRequestID
            result["kept_requests"] = len(api._ReqID)
            pushed = fill_pushes(api._Notify["rtn_queue"])
            result["fills_pushed"] = len(pushed)
            result["pushed_twice"] = sum(n > 1 for n in pushed.values())
        finally:
            next(starting, None)
            ex.close()
    for key, value in result.items():
        print(f"{key:<16}{value}")
    good = (result["lost"] == 0 and result["extra"] == 0 and result["details_equal"]
            and result["pushed_twice"] == 0
            and result["orders_equal"] and result["workers_alive"]
            and result["settled_cycles"] == cycles)
    print("result          " + ("PASS" if good else "FAIL"))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]) if len(sys.argv) > 1 else 100))
