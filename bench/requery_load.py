"""The session's own re-queries against the user's queries, under the front's query limit.

Run by hand after `make install`: .venv/bin/python bench/requery_load.py [orders]
A session on a small paper account with the production flow-control window (the front's query
limit per second) places orders that fill at once, one after another; every fill and every order
status that ends an order's time in the book asks for funds and positions again. Meanwhile a user
asks for the funds (get_account_ctp) over and over. Prints the queries the session numbered
during the orders, and the user's waits (longest and mean).
"""

import os
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "fills")]

import fill_account  # noqa: E402
from fill_helpers import place  # noqa: E402
from live_session import SHORT, set_settings, started_sessions, wait_for  # noqa: E402


def main(orders):
    set_settings(dict(SHORT, flow_control_window=1.0, query_answer_timeout=30.0,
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
            # Until the session has asked all it queued.
            wait_for(lambda: api._sendReqQryqueue.empty(), timeout=600.0)
            numbered = api._nRequestID - first
            stop.set()
            asker.join()
        finally:
            next(starting, None)
            ex.close()
    print(f"orders            {orders} (placed in {placed:.1f} s)")
    print(f"requests numbered {numbered} (the user's funds queries among them: {len(waits)})")
    print(f"user's waits      longest {max(waits):.2f} s, mean {statistics.mean(waits):.2f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]) if len(sys.argv) > 1 else 35))
