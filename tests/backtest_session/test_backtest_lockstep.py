"""The lock-step as a strategy that thinks sees it: only its own look releases the next quote, a
thread it hands its quote channel to is back as soon as it asks to take, the replay never stalls
for ever (a qsize() poller, a stopped dispatcher, a strategy that has ended), a long wait is
logged once (saying, when the strategy's quote channel holds it, what brings that channel back),
and the end marker comes after every released quote."""

import queue
import threading
import time
from datetime import timedelta

import pytest

from session_kit import T0, Engine, log_text, order, row
from velmora import linkwell
from velmora.backtest import end_backtest
from velmora.libs import korvane


def two_time_points():
    """rb2610 at 100 then 102, m2609 at 3000 then 3001, one time point a minute."""
    t1 = T0 + timedelta(minutes=1)
    return Engine([[row("rb2610", T0, 100.0), row("rb2610", t1, 102.0)],
                   [row("m2609", T0, 3000.0), row("m2609", t1, 3001.0)]])


@pytest.mark.parametrize("attempt", range(4))
def test_a_monitors_look_does_not_release_the_next_quote(run, attempt):
    # Long 2 rb at 100 on the first quote, then sell m on the next quote of the same time point,
    # thinking before each order while another thread asks whether the quote channel is empty.
    r = run(two_time_points())
    quotes = r.chans["quote_queue"]
    look, looked = threading.Event(), threading.Event()
    done = threading.Event()

    def monitor():
        while not done.is_set():
            if look.wait(0.01):
                look.clear()
                quotes.empty()
                quotes.qsize()
                looked.set()

    watcher = threading.Thread(target=monitor, daemon=True)
    watcher.start()

    def think():
        looked.clear()
        look.set()
        assert looked.wait(5)
        time.sleep(0.03)  # time enough for a wrongly released quote to be marked

    seen = []
    while True:
        m = quotes.get(timeout=5)
        if "backtestfinished" in m:
            break
        q = m["quote"]
        seen.append((q["InstrumentID"], q["LastPrice"]))
        if len(seen) == 1:
            think()
            assert isinstance(r.request("insert_order", **order(q, "Buy", "Open", volume=2)), dict)
        elif len(seen) == 2:
            think()
            assert isinstance(r.request("insert_order", **order(q, "Sell", "Open")), dict)
    done.set()
    watcher.join(5)
    assert seen == [("rb2610", 100.0), ("m2609", 3000.0), ("rb2610", 102.0), ("m2609", 3001.0)]
    sell = next(x for x in r.api._result_data if x["Direction"] == "Sell")
    # rb is still marked at the 100 the strategy saw, not at the next time point's 102 (+40).
    assert sell["PositionProfit"] == 0.0
    assert sell["Balance"] == 100000.0 - sell["Commission"]


def test_a_qsize_poller_is_back_when_it_finds_nothing(run, settings, tmp_path):
    settings(replay_stall_log=0.2)
    times = [T0 + timedelta(minutes=i) for i in range(5)]
    r = run(Engine([[row("rb2610", t, 100.0 + i) for i, t in enumerate(times)]]))
    quotes = r.chans["quote_queue"]
    seen = []
    deadline = time.monotonic() + 10
    while True:
        assert time.monotonic() < deadline, "the replay stalled"
        if quotes.qsize():
            m = quotes.get_nowait()
            if "backtestfinished" in m:
                break
            seen.append(m["quote"]["LastPrice"])
        else:
            time.sleep(0.001)
    assert seen == [100.0, 101.0, 102.0, 103.0, 104.0]
    assert "回测回放已等待" not in log_text(tmp_path)


def polled(take):
    """take() on a quote channel that may be empty: None when it was."""
    try:
        return take()
    except queue.Empty:
        return None


def drain(quotes):
    """Asks how many quotes wait, then takes them, trying one when it was told none."""
    got = []
    for _ in range(max(quotes.qsize(), 1)):
        m = polled(quotes.get_nowait)
        if m is None:
            break
        got.append(m)
    return got


def worker(take):
    """The strategy hands its quote channel to a thread that takes a list of items with
    take(quotes), empty now and then, until the end marker; the prices it took."""
    def rest(quotes):
        seen = []

        def read():
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                got = take(quotes)
                if not got:
                    time.sleep(0.001)
                for m in got:
                    if "backtestfinished" in m:
                        return
                    seen.append(m["quote"]["LastPrice"])

        t = threading.Thread(target=read)
        t.start()
        t.join(15)
        return seen
    return rest


def monitor_then_strategy(quotes):
    """Another thread only asks empty() and qsize() while the strategy thinks: nothing is
    released; then the strategy takes the rest itself."""
    sizes = []

    def look():
        deadline = time.monotonic() + 0.05
        while time.monotonic() < deadline:
            sizes.append((quotes.qsize(), quotes.empty()))

    t = threading.Thread(target=look)
    t.start()
    t.join(5)
    assert sizes and set(sizes) == {(0, True)}, "a monitor's look released a quote"
    seen = []
    while "backtestfinished" not in (m := quotes.get(timeout=5)):
        seen.append(m["quote"]["LastPrice"])
    return seen


def one(m):
    return [] if m is None else [m]


HAND_OFF = {
    "worker get with a time-out": worker(lambda q: one(polled(lambda: q.get(timeout=0.2)))),
    "worker get_nowait": worker(lambda q: one(polled(q.get_nowait))),
    "worker qsize and get_nowait": worker(drain),
    "monitor empty and qsize": monitor_then_strategy,
}


@pytest.mark.parametrize("rest", HAND_OFF.values(), ids=HAND_OFF.keys())
def test_a_thread_that_asks_to_take_is_back_from_any_thread(run, rest):
    # The strategy's main thread takes the first quote, then the channel is read elsewhere: a
    # replay that waited for the main thread would leave the worker without quotes.
    times = [T0 + timedelta(minutes=i) for i in range(5)]
    r = run(Engine([[row("rb2610", t, 100.0 + i) for i, t in enumerate(times)]]))
    quotes = r.chans["quote_queue"]
    assert quotes.get(timeout=5)["quote"]["LastPrice"] == 100.0
    assert rest(quotes) == [101.0, 102.0, 103.0, 104.0]


def test_a_request_after_the_dispatcher_stopped_does_not_hold_the_replay(run, settings):
    settings(replay_stall_log=0.2)
    times = [T0 + timedelta(minutes=i) for i in range(3)]
    r = run(Engine([[row("rb2610", t, 100.0 + i) for i, t in enumerate(times)]]))
    r.req.put("exception")
    r.api.reqoperation.join(5)
    assert not r.api.reqoperation.is_alive()

    def order_anyway(quote):
        r.req.put(dict(reqfuncname="insert_order", ReqID=1, **order(quote, "Buy", "Open")))

    assert [q["LastPrice"] for q in r.quotes(order_anyway, timeout=5)] == [100.0, 101.0, 102.0]
    assert r.req.qsize() == 3  # never served


def test_a_strategy_that_ended_does_not_hold_the_replay(run):
    times = [T0 + timedelta(minutes=i) for i in range(3)]
    engine = Engine([[row("rb2610", t, 100.0 + i) for i, t in enumerate(times)]])
    r = run(engine)
    # The strategy's thread takes one quote and ends without coming back.
    t = threading.Thread(target=lambda: r.chans["quote_queue"].get(timeout=5))
    t.start()
    t.join(5)
    rest = []
    while "backtestfinished" not in (m := r.chans["quote_queue"].get(timeout=5)):
        rest.append(m["quote"]["LastPrice"])
    assert rest == [101.0, 102.0]
    assert any(c[0] == "push_draw_data" for c in engine.calls)


# What the stall line adds when it waits for the strategy's quote channel.
QUOTE_HINT = (';策略行情通道的get或get_nowait会放出下一个行情,qsize()和empty()只在最后取过行情的线程上'
              '调用才算数')


def stall_lines(folder):
    return [x for x in log_text(folder).splitlines() if "回测回放已等待" in x]


def test_a_long_wait_is_logged_once_and_the_replay_waits_on(run, settings, tmp_path):
    settings(replay_stall_log=0.05)
    times = [T0 + timedelta(minutes=i) for i in range(3)]
    r = run(Engine([[row("rb2610", t, 100.0 + i) for i, t in enumerate(times)]]))

    def think_long(quote):
        if quote["LastPrice"] == 100.0:
            time.sleep(0.3)

    assert [q["LastPrice"] for q in r.quotes(think_long)] == [100.0, 101.0, 102.0]
    lines = stall_lines(tmp_path)
    assert len(lines) == 1
    assert lines[0].endswith('回测回放已等待0.05秒,尚未就绪的通道:Notify["quote_queue"]' + QUOTE_HINT)


def qsize_poller(r):
    """The strategy takes the first quote on its main thread and hands the channel to a worker
    that takes only once qsize() says there is something: it is never back. Returns what
    releases the replay."""
    quotes = r.chans["quote_queue"]
    quotes.get(timeout=5)
    done = threading.Event()

    def poll():
        while not done.is_set():
            if quotes.qsize():
                quotes.get_nowait()
            time.sleep(0.001)

    worker = threading.Thread(target=poll)
    worker.start()

    def release():
        done.set()
        worker.join(5)

    return release


class HeldRequests(queue.Queue):
    """A request channel of the user's that says it holds a request until released."""

    def __init__(self):
        super().__init__()
        self.held = threading.Event()
        self.held.set()

    def empty(self):
        return not self.held.is_set() and super().empty()


def held_requests(r):
    """The strategy is back at its quote channel; its request channel holds the replay."""
    return r.req.held.clear


STALLS = {
    "strategy's quote channel read by a qsize() poller": (qsize_poller, {},
                                                          'Notify["quote_queue"]' + QUOTE_HINT),
    "only the request channel": (held_requests, {"req": HeldRequests()}, "_Reqqueue"),
}


@pytest.mark.parametrize("stall, kw, waited", STALLS.values(), ids=STALLS.keys())
def test_the_stall_line_says_how_the_strategys_quote_channel_comes_back(run, settings, tmp_path,
                                                                        stall, kw, waited):
    settings(replay_stall_log=0.05)
    times = [T0 + timedelta(minutes=i) for i in range(3)]
    r = run(Engine([[row("rb2610", t, 100.0 + i) for i, t in enumerate(times)]]), **kw)
    release = stall(r)
    deadline = time.monotonic() + 5
    while not stall_lines(tmp_path):
        assert time.monotonic() < deadline, "no stall line"
        time.sleep(0.01)
    release()
    while "backtestfinished" not in r.chans["quote_queue"].get(timeout=5):
        pass
    assert stall_lines(tmp_path)[0].endswith("秒,尚未就绪的通道:" + waited)


BAD_ROWS = {
    "row without InstrumentID": {"LastPrice": 104.0},
    "Volume of text": dict(row("rb2610", T0 + timedelta(minutes=3), 104.0), Volume="abc"),
}


class SlowQuotes(queue.Queue):
    """The strategy's quote channel, slow to take a quote: the replay fails while the last one
    is on its way."""

    def put(self, item, block=True, timeout=None):
        if "quote" in item:
            time.sleep(0.05)
        super().put(item, block, timeout)


@pytest.mark.parametrize("bad", BAD_ROWS.values(), ids=BAD_ROWS.keys())
def test_the_end_marker_follows_every_released_quote_when_the_replay_fails(tmp_path, quick,
                                                                           bad):
    times = [T0 + timedelta(minutes=i) for i in range(3)]
    engine = Engine([[row("rb2610", t, 100.0 + i) for i, t in enumerate(times)] + [bad]],
                    result_file=str(tmp_path))
    notify = {"rtn_queue": linkwell.ThreadChan(), "ans_queue": linkwell.ThreadChan(),
              "quote_queue": SlowQuotes()}
    api = korvane.TraderBackTestApi("", "", "", engine, Reqqueue=linkwell.ThreadChan(),
                                    Notify=notify, quote_queue=linkwell.ThreadChan(),
                                    flowfile=str(tmp_path), s="bt")
    seen = []
    while "backtestfinished" not in (m := notify["quote_queue"].get(timeout=5)):
        seen.append(m["quote"]["LastPrice"])
    assert seen == [100.0, 101.0, 102.0]
    assert "回测线程出错" in log_text(tmp_path)
    assert end_backtest(api)
