"""Callers' queries across a brief front drop.

Run by hand after `make install`:
    .venv/bin/python bench/front_drop_queries.py [callers] [--runs N]
A session on a small paper account; `callers` threads (100) each ask for the funds
(`get_account_ctp`) five times a second; two seconds in, the front drops and takes the session
back at once. Prints per run the callers that got no result for some query (only the query on
the road when the front dropped should fail), the queries that failed, and the lines the session
wrote for queries sent into the dropped front ("网络连接失败").
"""

import argparse
import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "fills")]

import fill_account  # noqa: E402
from live_session import SHORT, log_text, set_settings, started_sessions  # noqa: E402
from velmora import linkwell  # noqa: E402


def across_a_drop(ex, caller, callers, drop_at):
    """Runs caller(k) on `callers` threads; `drop_at` seconds in, the front drops and takes the
    session back at once. Returns once every caller has."""
    threads = [threading.Thread(target=caller, args=(k,)) for k in range(callers)]
    for t in threads:
        t.start()
    time.sleep(drop_at)
    ex.drop_connections(4097)
    for t in threads:
        t.join(60.0)


def run_once(callers, seconds=4.0, drop_at=2.0):
    ex = fill_account.paper_exchange(10_000_000.0)
    front = ex.open_trader_front()
    with tempfile.TemporaryDirectory(prefix="velmora-drop-") as folder:
        starting = started_sessions(folder, front,
                                    Notify=lambda: {"ans_queue": linkwell.ThreadChan()})
        start = next(starting)
        try:
            api = start()
            failed = [0] * callers
            end = time.monotonic() + seconds

            def caller(k):
                while time.monotonic() < end:
                    if not isinstance(api.get_account_ctp({}), dict):
                        failed[k] += 1
                    time.sleep(0.2)

            across_a_drop(ex, caller, callers, drop_at)
            text = log_text(api)
            return sum(f > 0 for f in failed), sum(failed), text.count("网络连接失败")
        finally:
            next(starting, None)
            ex.close()


def main(callers, runs):
    set_settings(dict(SHORT, flow_control_window=0.2, query_answer_timeout=5.0,
                      query_result_timeout=5.0))
    for n in range(runs):
        without, failed, refused = run_once(callers)
        print(f"run {n + 1}: callers without a result {without} of {callers}, queries failed "
              f"{failed}, sent into the dropped front {refused}", flush=True)


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("callers", nargs="?", type=int, default=100)
    p.add_argument("--runs", type=int, default=3)
    a = p.parse_args()
    main(a.callers, a.runs)
