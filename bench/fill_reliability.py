"""Fills across front drops: the trade consumer under scripted drops and reconnections.

Run by hand after `make install`:
    .venv/bin/python bench/fill_reliability.py [cycles] [--lots N] [--earlier-orders N]
A session on a small paper account; each cycle places an order (two lots unless --lots says
otherwise) that fills one lot at once, drops the front and fills the rest while the front is
down, while the session starts up again, or once it has (tests/fills/front_drops.py).
--earlier-orders gives the account that many cancelled orders of the day on the instrument
before the session: every start-up loads them, and the returns replayed keep the order-return
consumer busy while the front drops. Prints what the books show afterwards:
trades lost or booked twice, trades pushed to the user twice as new fills, whether the details
and every order's status and traded volume equal the exchange's (and how many differ), whether
every worker still runs, the requests the session numbered and those its registry still holds,
and the time taken.
"""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "fills")]

import fill_account  # noqa: E402
from front_drops import run  # noqa: E402
from live_session import SHORT, USER, set_settings, started_sessions  # noqa: E402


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


def earlier_orders(count):
    """Cancelled one-lot orders of the day on rb2601, of another session of the account."""
    return [dict(InstrumentID="rb2601", ExchangeID="SHFE", FrontID=9, SessionID=3, OrderRef=str(n),
                 OrderSysID=f"{n:>12}", OrderStatus="5", Direction="0", CombOffsetFlag="0",
                 CombHedgeFlag="1", VolumeTotalOriginal=1, VolumeTotal=1, LimitPrice=3000.0)
            for n in range(1, count + 1)]


def main(cycles, lots, earlier):
    set_settings(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0,
                      order_answer_timeout=5.0, order_of_trade_wait=1.0))
    ex = fill_account.paper_exchange(10_000_000.0)
    if earlier:
        ex.load_orders(USER, earlier_orders(earlier))
    front = ex.open_trader_front()
    with tempfile.TemporaryDirectory(prefix="velmora-fills-") as folder:
        starting = started_sessions(folder, front, Notify=fill_account.channels)
        start = next(starting)
        try:
            api = start()
            began = time.monotonic()
            result = run(api, ex, cycles, lots)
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
    args = argparse.ArgumentParser()
    args.add_argument("cycles", type=int, nargs="?", default=100)
    args.add_argument("--lots", type=int, default=2)
    args.add_argument("--earlier-orders", type=int, default=0)
    a = args.parse_args()
    sys.exit(main(a.cycles, a.lots, a.earlier_orders))
