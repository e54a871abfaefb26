"""A channel is settled once it is empty and its reader has come back for more: what a replay
waits for before it hands over the next quote."""

import queue
import threading

import pytest

import velmora.linkwell as lw
from velmora.libs._coretest import linkwell as hooks
from linkwell_helpers import SAFETY, start

STOP = "exception"


def wait_settled(chans, timeout=SAFETY):
    """The C++ wait, as the replay calls it from a thread of its own."""
    return hooks.SettleWaiter(chans, timeout).result(SAFETY)


def still_waiting(waiter):
    return waiter.result(0.05) is None


class Reader:
    """A reader thread that takes one item, thinks until the test lets it go, puts what it made
    of the item on `out` (when given), and then comes back to its channel with `back`."""

    def __init__(self, chan, back, out=None):
        self.took = threading.Event()
        self.think = threading.Event()
        self.thread, self.result = start(self._run, chan, back, out)

    def _run(self, chan, back, out):
        item = chan.get(timeout=SAFETY)
        self.took.set()
        assert self.think.wait(SAFETY)
        if out is not None:
            out.put(("order", item))
        return back(chan)

    def taken(self):
        assert self.took.wait(SAFETY)


def polled(get):
    """get() on a channel that may be empty: None when it was."""
    try:
        return get()
    except queue.Empty:
        return None


COME_BACK = {
    "get": lambda c: c.get(),
    "get with timeout": lambda c: c.get(timeout=SAFETY),
    "iteration": lambda c: next(iter(c)),
    "get_nowait": lambda c: polled(c.get_nowait),
    "get without block": lambda c: polled(lambda: c.get(block=False)),
    "get with zero timeout": lambda c: polled(lambda: c.get(timeout=0)),
    "empty": lambda c: c.empty(),
}


@pytest.mark.parametrize("back", COME_BACK.values(), ids=COME_BACK.keys())
def test_channel_settles_only_when_its_reader_comes_back(back):
    chan = lw.ThreadChan()
    reader = Reader(chan, back)
    chan.put("quote")
    reader.taken()
    # Empty, yet the reader is still busy with the quote: the naive rule would release the next.
    assert chan.qsize() == 0 and not chan.settled()
    reader.think.set()
    assert wait_settled([chan]) is True
    chan.put(STOP)  # ends a reader still waiting; left in the channel otherwise
    reader.thread.join(SAFETY)
    assert not reader.thread.is_alive() and "error" not in reader.result


def elsewhere(look):
    """look() run by another thread than the reader's, to its end."""
    def run():
        t, out = start(look)
        t.join(SAFETY)
        assert "error" not in out
    return run


def test_settled_follows_takes_looks_puts_and_clear():
    chan = lw.ThreadChan()
    steps = [
        (lambda: None, True),  # nothing ever taken
        (lambda: chan.put(1), False),
        (chan.get_nowait, False),  # taken: the reader is busy with it
        # Another thread's looks (a monitor): not the reader coming back.
        (elsewhere(chan.qsize), False),
        (elsewhere(chan.empty), False),
        (chan.qsize, True),  # the reader's own look
        (lambda: chan.put(9), False),
        (chan.get, False),
        # Another thread that asks to take is a consumer: its finding nothing counts.
        (elsewhere(lambda: polled(lambda: chan.get(timeout=0.01))), True),
        (lambda: chan.put(8), False),
        (chan.get, False),
        (elsewhere(lambda: polled(chan.get_nowait)), True),
        (lambda: chan.put(7), False),
        (chan.get, False),
        (lambda: polled(chan.get_nowait), True),
        (lambda: chan.put(2), False),  # a put unsettles it again
        (chan.clear, True),  # dropped untaken while the reader was back
        (lambda: chan.put(3), False),
        (chan.get, False),
        (chan.clear, False),  # nothing to drop: the reader is still busy
        (chan.empty, True),
    ]
    for i, (step, settled) in enumerate(steps):
        step()
        assert chan.settled() is settled, f"after step {i}"


def test_a_get_without_time_limit_counts_from_any_thread():
    # The reader hands its channel over to a thread of its own, which waits for the next item.
    chan = lw.ThreadChan()
    chan.put("first")
    assert chan.get() == "first"
    t, out = start(chan.get)
    assert wait_settled([chan]) is True
    chan.put(STOP)
    t.join(SAFETY)
    assert out == {"result": STOP}


class Helper:
    """A thread of its own that runs the calls the test hands it, one at a time."""

    def __init__(self):
        self.calls, self.results = queue.Queue(), queue.Queue()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while (call := self.calls.get()) is not None:
            self.results.put(call())

    def __call__(self, call):
        self.calls.put(call)
        return self.results.get(timeout=SAFETY)

    def stop(self):
        self.calls.put(None)
        self.thread.join(SAFETY)


def test_a_thread_the_channel_is_handed_to_counts_once_it_asks_to_take():
    chan = lw.ThreadChan()
    chan.put("first")
    assert chan.get() == "first"
    worker = Helper()
    try:
        steps = [
            (lambda: worker(chan.qsize), False),  # a look before it asks to take: a monitor's
            (lambda: worker(lambda: polled(chan.get_nowait)), True),  # asks to take: back
            (lambda: chan.put("second"), False),
            (lambda: worker(chan.get_nowait), False),  # the worker took: busy with it
            (chan.qsize, False),  # the first reader's look counts no more
            (lambda: worker(chan.qsize), True),  # the worker's own look
        ]
        for i, (step, settled) in enumerate(steps):
            step()
            assert chan.settled() is settled, f"after step {i}"
    finally:
        worker.stop()


def test_a_channel_whose_reader_ended_holds_nothing_back():
    chan = lw.ThreadChan()
    chan.put("quote")
    go = threading.Event()
    t, out = start(lambda: (chan.get(), go.wait(SAFETY)))
    chan.put("request")  # nobody will ever take it
    waiter = hooks.SettleWaiter([chan], SAFETY)
    assert still_waiting(waiter)
    go.set()  # the reader ends without coming back
    t.join(SAFETY)
    assert waiter.result(SAFETY) is True
    assert chan.settled() and chan.qsize() == 1


def test_combined_wait_holds_until_the_request_is_served():
    quotes, requests = lw.ThreadChan(), lw.ThreadChan()
    strategy = Reader(quotes, COME_BACK["get"], out=requests)
    dispatcher = Reader(requests, COME_BACK["get"])

    quotes.put("quote")
    lockstep = hooks.SettleWaiter([quotes, requests], SAFETY)
    strategy.taken()
    assert still_waiting(lockstep)

    # The strategy orders and comes back for the next quote; its order is still being served.
    strategy.think.set()
    assert wait_settled([quotes]) is True
    dispatcher.taken()
    assert still_waiting(lockstep)

    dispatcher.think.set()
    assert lockstep.result(SAFETY) is True
    assert quotes.settled() and requests.settled()

    for chan in (quotes, requests):
        chan.put(STOP)
    for reader in (strategy, dispatcher):
        reader.thread.join(SAFETY)
        assert reader.result == {"result": STOP}


def test_combined_wait_sees_a_channel_unsettle_after_it_settled():
    # The strategy comes back with a look, then puts a request before it reads the next quote.
    quotes, requests = lw.ThreadChan(), lw.ThreadChan()
    quotes.put("quote")
    quotes.get()
    lockstep = hooks.SettleWaiter([quotes, requests], SAFETY)
    assert still_waiting(lockstep)
    requests.put("order")
    assert quotes.empty()
    assert still_waiting(lockstep)
    assert requests.get() == "order"
    assert still_waiting(lockstep)
    assert requests.empty()
    assert lockstep.result(SAFETY) is True


@pytest.mark.parametrize("end", ["timeout", "stop", "drop"])
def test_wait_ends_for_a_time_out_or_shutdown(end):
    chan = lw.ThreadChan()
    chan.put("quote")  # never taken
    waiter = hooks.SettleWaiter([chan], 0.01 if end == "timeout" else None)
    if end == "drop":
        # Dropping the waiter stops and joins its thread: that must not hang.
        held = [waiter]
        del waiter
        t, out = start(held.clear)
        t.join(SAFETY)
        assert not t.is_alive() and "error" not in out
        return
    if end == "stop":
        assert still_waiting(waiter)
        waiter.stop()
    assert waiter.result(SAFETY) is False
    assert chan.qsize() == 1 and chan.get() == "quote"
