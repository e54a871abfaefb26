"""Resident memory of a session over many front queries.

Run by hand after `make install`:
    .venv/bin/python bench/query_memory.py [queries] [--reconnections N]
A session on a small paper account, its request registry at its bound (settings().requests_kept,
1000 here, reached in the first thousand queries), asks the front for its funds (`get_account_ctp`)
again and again; every tenth of the run it prints the resident memory, and at the end the growth
per query after the first tenth (the registry filling, the allocator warming up). With
--reconnections it then drops the front N times, waiting for each start-up to complete, and prints
the growth per reconnection of the resident memory and of the heap in use (malloc's count, which
the allocator's caching does not blur), after a first tenth that warms up. Flat memory: a growth
per query of a few bytes at most. Per reconnection the session keeps, by design, each login's ids
(about 60 bytes) and a few words of each of its start-up queries (about 170 bytes): some 0.2 KB
(0 queries: the reconnections alone). Each start-up also pushes the books it loads to
"rtn_queue", which a channel nobody reads keeps: about 3 KB a reconnection on this account, 25 KB
on the README's, held by the user's channel.

The user's Notify channels are read every 100 queries, as a strategy reads them: every funds answer pushes the
account to "rtn_queue", and a channel nobody reads keeps every push (--unread leaves them there,
about 0.55 KB a query: that is the user's channel holding the events, not the session).
"""

import argparse
import ctypes
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests"), os.path.join(HERE, "..", "tests", "fills")]

import fill_account  # noqa: E402
from live_session import SHORT, set_settings, started_sessions, wait_for  # noqa: E402
from velmora import linkwell  # noqa: E402


# The finished requests the session keeps (settings().requests_kept, its default).
KEPT = 1000


def rss_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


def heap_bytes():
    """The bytes malloc has handed out and not taken back (glibc)."""
    libc = ctypes.CDLL("libc.so.6")
    libc.mallinfo2.restype = _MallInfo2
    m = libc.mallinfo2()
    return m.uordblks + m.hblkhd


def read_all(channels):
    """Takes every item off the channels, as a user's program does between its requests."""
    for chan in channels:
        while not chan.empty():
            chan.get_nowait()


def main(queries, reconnections, unread):
    set_settings(dict(SHORT, flow_control_window=0.0001, query_answer_timeout=5.0,
                      query_result_timeout=5.0, requests_kept=KEPT))
    ex = fill_account.paper_exchange(10_000_000.0)
    front = ex.open_trader_front()
    # Limits no query waits for: the figure is the memory, not the front's pace.
    limits = {"Session": 10**9, "ReqQry": 10**9, "OrderInsert": 10**9, "OrderAction": 10**9,
              "order_exe": 10, "ex_order_exe": 10}
    with tempfile.TemporaryDirectory(prefix="velmora-memory-") as folder:
        notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "ans_queue", "ans_order_queue")}
        starting = started_sessions(folder, front, Notify=notify,
                                    _FTDmaxsize=lambda: dict(limits))
        start = next(starting)
        try:
            api = start()
            step = max(queries // 10, 1)
            began, base = time.monotonic(), None
            failed = 0
            for n in range(1, queries + 1):
                if not isinstance(api.get_account_ctp({}), dict):
                    failed += 1
                if n % 100 == 0 and not unread:
                    read_all(notify.values())
                if n % step == 0:
                    kb = rss_kb()
                    base = base if base is not None else (n, kb)
                    print(f"queries {n:>8}  rss {kb / 1024:8.1f} MB  ({time.monotonic() - began:.1f} s)",
                          flush=True)
            if base is not None:
                done, kb = queries, rss_kb()
                per = (kb - base[1]) * 1024 / max(done - base[0], 1)
                print(f"growth after the first tenth: {(kb - base[1]) / 1024:.1f} MB over "
                      f"{done - base[0]} queries, {per:.1f} bytes per query; failed {failed}; "
                      f"registry {len(api._ReqID)}")
            if reconnections:
                read_all(notify.values())

                def reconnect():
                    front.drop_connections(4097)
                    # Each start-up answers True once it is complete.
                    assert notify["ans_queue"].get(timeout=20.0) is True
                    read_all(notify.values())

                # The warm-up goes on until the registry is full: a run without queries fills it
                # with the start-ups' own (a few each).
                warm = 0
                while warm < max(reconnections // 10, 1) or len(api._ReqID) < KEPT:
                    reconnect()
                    warm += 1
                before, heap_before = rss_kb(), heap_bytes()
                for _ in range(reconnections):
                    reconnect()
                after, heap_after = rss_kb(), heap_bytes()
                print(f"reconnections {reconnections} (after {warm} more): resident "
                      f"{(after - before) / 1024:.1f} MB, "
                      f"{(after - before) * 1024 / reconnections:.0f} bytes each; heap in use "
                      f"{(heap_after - heap_before) / 1024:.1f} KB, "
                      f"{(heap_after - heap_before) / reconnections:.0f} bytes each; "
                      f"registry {len(api._ReqID)}")
        finally:
            next(starting, None)
            ex.close()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("queries", nargs="?", type=int, default=100_000)
    p.add_argument("--reconnections", type=int, default=0)
    p.add_argument("--unread", action="store_true")
    a = p.parse_args()
    main(a.queries, a.reconnections, a.unread)
