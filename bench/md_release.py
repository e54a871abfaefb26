"""Market-data sessions made and released: the threads and memory of the process afterwards.

Run by hand after `make install`: .venv/bin/python bench/md_release.py [sessions]
Each MdApi logs in to a paper market-data front, subscribes, takes a tick and is released; the
user drops it. Prints the process's native threads before and after (and while one session
runs: its workers and its CTP API's thread), its Python threads before and after, the resident
memory before and after, and the time.
"""

import gc
import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests")]

from velmora import linkwell, paper  # noqa: E402
from velmora.libs import korvane  # noqa: E402

from live_session import BROKER, PASSWORD, SHORT, USER, set_settings, wait_for  # noqa: E402


def native_threads():
    return len(os.listdir("/proc/self/task"))


def rss_mb():
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:")) / 1024


def one(front, exchange, folder, n):
    ans, sub, quotes = linkwell.ThreadChan(), linkwell.ThreadChan(), linkwell.ThreadChan()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address], Subscribequeue=sub,
                        quote_queue=quotes, Notify={"ans_queue": ans}, flowfile=folder)
    assert ans.get(timeout=10) is True
    iid = f"x{n:04d}"
    sub.put({"Subscribe": [iid], "ReqID": n})
    assert wait_for(lambda: any(r["InstrumentIDList"] == [iid] for r in api._ReqID.values()))
    exchange.publish(dict(InstrumentID=iid, LastPrice=1.0, Volume=1, UpdateTime="09:00:00"))
    assert quotes.get(timeout=5)["InstrumentID"] == iid
    running = native_threads()
    api.Release()
    return running


def main(count):
    set_settings(dict(SHORT, flow_control_window=0.01))
    exchange = paper.Exchange("20261212")
    exchange.add_account(BROKER, USER, PASSWORD)
    front = exchange.open_md_front()
    with tempfile.TemporaryDirectory(prefix="velmora-md-release-") as folder:
        for n in range(3):  # what the process loads once is loaded by now
            one(front, exchange, folder, n)
        gc.collect()
        before = (native_threads(), rss_mb(), threading.active_count())
        began = time.monotonic()
        during = max(one(front, exchange, folder, 100 + n) for n in range(count))
        gc.collect()
        seconds = time.monotonic() - began
        after = (native_threads(), rss_mb(), threading.active_count())
    exchange.close()
    print(f"sessions          {count}")
    print(f"native threads    {before[0]} before, {during} with one session, {after[0]} after")
    print(f"Python threads    {before[2]} before, {after[2]} after")
    print(f"resident memory   {before[1]:.1f} MB before, {after[1]:.1f} MB after")
    print(f"seconds           {seconds:.1f}")
    good = after[0] == before[0] and after[2] == before[2]
    print("result            " + ("PASS" if good else "FAIL"))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1]) if len(sys.argv) > 1 else 50))
