"""The market-data path: ticks from the paper front through MdApi into a TraderApi's quote thread,
with 50 held instruments.

Run by hand after `make install`: .venv/bin/python bench/md_ticks.py
The session of bench/tick_path.py (a position in each of 50 instruments, two details each) takes
its quotes from an MdApi that has subscribed all 50 on the paper market-data front. The exchange
replays a frame of ticks (every tick changes, so none is filtered out); each goes front -> MdApi
(filtered, normalised, kept) -> quote channel -> quote thread (completed, marked, pushed) -> one
market-data channel. Every channel the path puts on (the market-data channel, "quote_queue" and
"rtn_queue") is drained natively while the ticks come, as a reader that keeps up would drain
it. Printed:
- ticks a second and wall time per tick until the last tick is on the market-data channel, for
  a frame replayed (the exchange reads its rows in runs under the GIL and publishes each run
  back to back, as a front sends the ticks of one moment; the same replay into an exchange
  nobody subscribes to is timed too) and for ticks published one at a time from Python (the
  path idle between two ticks, each woken on its own);
- the summed native CPU time per tick of every thread but the publishing one and the drainer
  (the front's delivery, MdApi's callback, the quote thread: the whole path past the front's
  publish), and of the four busiest threads (the publishing one among them): the busiest native
  one bounds the rate the path can sustain;
- beside them, the same number of ticks handed over one bare ThreadChan, natively.
"""

import os
import tempfile
import threading
import time

import polars as pl

from tick_path import HELD, session, stop, tick, wait
from velmora import linkwell, paper
from velmora.libs import korvane
from velmora.libs._coretest import quotes as hooks

ROUNDS = int(os.environ.get("ROUNDS", 1000))  # 50 000 ticks a measurement


def frame(rounds, first_volume):
    rows = []
    for r in range(rounds):
        for i in range(HELD):
            rows.append(dict(tick(i), Volume=first_volume + r))
    return pl.DataFrame(rows)


def threads_cpu():
    """{(thread name, id): CPU seconds} of every thread of the process (Linux)."""
    out = {}
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/self/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            out[(name, int(tid))] = ns / 1e9
        except OSError:
            continue
    return out


def main():
    folder = tempfile.mkdtemp()
    ex, api, chans = session(folder)
    md_chan, subs = chans["md"], linkwell.ThreadChan()
    md = korvane.MdApi("4400", "u1", "pw", MdFrontAddr=[ex.open_md_front().address],
                       Subscribequeue=subs, quote_queue=chans["quote"], flowfile=folder)
    ids = [tick(i)["InstrumentID"] for i in range(HELD)]
    subs.put({"Subscribe": ids})
    # Warm-up: every instrument subscribed, quoted and marked once.
    ex.replay(frame(1, 1000))
    wait(lambda: md_chan.qsize() >= HELD)
    for c in chans.values():
        c.clear()

    def measured(publish, n):
        """(seconds, summed native CPU seconds off the publishing thread and the drainer, the
        four busiest threads) while publish() hands n ticks to the front."""
        drained = {}

        def drain():
            drained["tid"] = threading.get_native_id()
            if hasattr(hooks, "drain_channels") and os.environ.get("MD_DRAIN") != "python":
                hooks.drain_channels([md_chan, chans["quotes"], chans["rtn"]], n)
                return
            # A build without the native drainer: the same from Python, the market-data
            # channel counted by its size before each emptying.
            taken = 0
            while taken < n:
                time.sleep(0.0002)
                got = md_chan.qsize()
                for c in (chans["quotes"], chans["rtn"]):
                    c.clear()
                if got:
                    taken += got
                    for _ in range(got):
                        md_chan.get_nowait()
        drainer = threading.Thread(target=drain)
        per_thread = threads_cpu()
        start = time.perf_counter()
        drainer.start()
        publish()
        drainer.join()
        secs = time.perf_counter() - start
        used = {key: t - per_thread.get(key, 0.0) for key, t in threads_cpu().items()}
        publishing = threading.get_native_id()
        cpu = sum(t for (name, tid), t in used.items() if tid not in (publishing, drained["tid"]))
        busiest = sorted(((t, f"{name} ({tid})") for (name, tid), t in used.items()),
                         reverse=True)[:4]
        return secs, cpu, busiest

    def report(label, n, secs, cpu, busiest):
        print(f"{label}: {n / secs:,.0f} ticks/s, {secs / n * 1e6:.2f} us a tick")
        print(f"  native CPU time per tick, summed over the path (off the publishing thread and "
              f"the drainer): {cpu / n * 1e6:.2f} us")
        for used, name in busiest:
            print(f"    {name}: {used / n * 1e6:.2f} us a tick")

    n = HELD * ROUNDS
    ticks = frame(ROUNDS, 1001)
    replayed = measured(lambda: ex.replay(ticks), n)

    # The replay alone: the same frame into an exchange nobody subscribes to.
    idle = paper.Exchange("20261212")
    start = time.perf_counter()
    idle.replay(ticks)
    replay_secs = time.perf_counter() - start
    idle.close()

    # One at a time: each tick published on its own, the path idle between them.
    singles = [dict(tick(i), Volume=2001 + r) for r in range(ROUNDS // 5) for i in range(HELD)]

    def publish_each():
        for t in singles:
            ex.publish(t)
    one_by_one = measured(publish_each, len(singles))

    bare = linkwell.ThreadChan()
    bare_secs = hooks.feed_ticks(bare, [tick(i) for i in range(HELD)], ROUNDS, bare)
    print(f"held instruments: {HELD}; the quote thread: {api.newquote.name}")
    report(f"replayed frame of {n} ticks, front -> MdApi -> quote thread", n, *replayed)
    print(f"  (the replay alone: {replay_secs / n * 1e6:.2f} us a tick)")
    report(f"{len(singles)} ticks published one at a time", len(singles), *one_by_one)
    print(f"bare ThreadChan hand-off: {bare_secs / n * 1e6:.2f} us a tick")

    subs.put("exception")
    md.Release()
    stop(ex, api, chans)


if __name__ == "__main__":
    main()
