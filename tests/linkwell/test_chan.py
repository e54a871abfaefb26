import _thread
import gc
import queue
import signal
import threading
import weakref

import pytest

import velmora.linkwell as lw
from linkwell_helpers import SAFETY, is_blocked, start

LIMITS = {"Session": 6, "ReqQry": 1, "OrderInsert": 6, "OrderAction": 6}


def test_fifo_under_concurrent_producers():
    chan = lw.ThreadChan()
    producers, per = 4, 2000
    threads = [
        threading.Thread(target=lambda p=p: [chan.put((p, i)) for i in range(per)])
        for p in range(producers)
    ]
    for t in threads:
        t.start()
    got = [chan.get(timeout=SAFETY) for _ in range(producers * per)]
    for t in threads:
        t.join()
    assert chan.empty()
    for p in range(producers):
        assert [i for q, i in got if q == p] == list(range(per))


def test_items_come_back_unchanged_and_in_order():
    chan = lw.ThreadChan()
    items = [{"a": 1}, None, "exception", 3.5, [1, 2]]
    for item in items:
        chan.put(item)
    assert chan.qsize() == len(items)
    out = [chan.get() for _ in items]
    assert all(a is b for a, b in zip(out, items))


@pytest.mark.parametrize("maxlen", [None, LIMITS])
def test_unbounded_channel_takes_every_put_at_once(maxlen):
    # A channel given only the limits (an answer channel nobody reads yet) must not hold up its
    # writer: maxlen never bounds the number of items.
    chan = lw.ThreadChan(maxlen=maxlen)
    for i in range(10000):
        chan.put_nowait(i)
    assert chan.qsize() == 10000


def test_full_channel_put_waits_for_room():
    chan = lw.ThreadChan(maxsize=2)
    chan.put(1)
    chan.put(2)
    t, out = start(chan.put, 3)
    assert is_blocked(t)
    assert chan.get() == 1
    t.join(SAFETY)
    assert not t.is_alive() and "error" not in out
    assert [chan.get_nowait(), chan.get_nowait()] == [2, 3]


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda c: c.put(9, timeout=0.02), queue.Full),
        (lambda c: c.put(9, timeout=0), queue.Full),
        (lambda c: c.put(9, block=False), queue.Full),
        (lambda c: c.put_nowait(9), queue.Full),
        (lambda c: c.put(9, timeout=-1), ValueError),
    ],
)
def test_put_on_full_channel_fails(call, error):
    chan = lw.ThreadChan(maxsize=1)
    chan.put(1)
    with pytest.raises(error):
        call(chan)
    assert chan.qsize() == 1 and chan.get() == 1


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda c: c.get(timeout=0.02), queue.Empty),
        (lambda c: c.get(timeout=0), queue.Empty),
        (lambda c: c.get(block=False), queue.Empty),
        (lambda c: c.get_nowait(), queue.Empty),
        (lambda c: c.get(timeout=-1), ValueError),
    ],
)
def test_get_on_empty_channel_fails(call, error):
    chan = lw.ThreadChan()
    with pytest.raises(error):
        call(chan)


# A time-out beyond the clock's range is a long wait, not one that has already passed.
@pytest.mark.parametrize("timeout", [SAFETY, float("inf"), 1e300])
def test_timed_get_returns_an_item_that_arrives_while_waiting(timeout):
    chan = lw.ThreadChan()
    t, out = start(chan.get, True, timeout)
    assert is_blocked(t)
    chan.put("late")
    t.join(SAFETY)
    assert out == {"result": "late"}


def test_connect_watchdog_latch():
    # The flow controller doubles as the watchdog's latch: created full, a further put waits
    # until a connected front clears it.
    latch = lw.ThreadChan(maxsize=1, maxlen=LIMITS)
    latch.put(1)
    with pytest.raises(queue.Full):
        latch.put(1, timeout=0.02)
    t, out = start(lambda: latch.put(1, timeout=SAFETY))
    assert is_blocked(t)
    latch.clear()
    t.join(SAFETY)
    assert not t.is_alive() and "error" not in out
    assert latch.qsize() == 1


def test_clear_empties_and_releases_every_waiting_put():
    chan = lw.ThreadChan(maxsize=2)
    chan.put("old1")
    chan.put("old2")
    waiting = [start(chan.put, f"new{i}") for i in range(2)]
    assert all(is_blocked(t) for t, _ in waiting)
    chan.clear()
    for t, out in waiting:
        t.join(SAFETY)
        assert not t.is_alive() and "error" not in out
    assert sorted([chan.get_nowait(), chan.get_nowait()]) == ["new0", "new1"]
    assert chan.empty()


class Token:
    pass


@pytest.mark.parametrize("drop", ["clear", "delete", "get"])
def test_channel_releases_the_objects_it_held(drop):
    chan = lw.ThreadChan()
    token = Token()
    ref = weakref.ref(token)
    chan.put(token)
    del token
    if drop == "clear":
        chan.clear()
    elif drop == "delete":
        del chan
    else:
        chan.get()
    gc.collect()
    assert ref() is None


def test_iteration_yields_in_order_and_waits_for_more():
    chan = lw.ThreadChan()
    for i in range(3):
        chan.put(i)
    it = iter(chan)
    assert [next(it) for _ in range(3)] == [0, 1, 2]
    # An empty channel does not end the iteration: the reader waits for the next item.
    t, out = start(next, it)
    assert is_blocked(t)
    chan.put("exception")
    t.join(SAFETY)
    assert out == {"result": "exception"}


def test_reader_loop_ends_at_stop_item():
    chan = lw.ThreadChan()
    seen = []

    def reader():
        for item in chan:
            if item == "exception":
                return
            seen.append(item)

    t, out = start(reader)
    for i in range(100):
        chan.put(i)
    chan.put("exception")
    t.join(SAFETY)
    assert not t.is_alive() and seen == list(range(100))


@pytest.mark.parametrize("side", ["get", "put"])
def test_waiting_call_lets_other_python_threads_run(side):
    # A waiter that kept the GIL would starve the very thread that frees it.
    chan = lw.ThreadChan(maxsize=1)
    if side == "put":
        chan.put("full")

    def free_it():
        sum(range(10000))  # Python work: needs the GIL
        if side == "get":
            chan.put("item")
        else:
            chan.get()

    t, _ = start(free_it)
    if side == "get":
        assert chan.get(timeout=SAFETY) == "item"
    else:
        chan.put("second", timeout=SAFETY)
    t.join(SAFETY)


def test_waiting_main_thread_sees_ctrl_c(settings):
    settings.chan_signal_poll = 0.01
    chan = lw.ThreadChan()
    timer = threading.Timer(0.05, _thread.interrupt_main)
    # A run started in the background inherits an ignored SIGINT, which interrupt_main skips.
    saved = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with pytest.raises(KeyboardInterrupt):
            timer.start()
            chan.get(timeout=SAFETY)
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, saved)


def test_process_chan_is_an_in_process_channel():
    chan = lw.ProcessChan()
    chan.put("exception")
    assert next(iter(chan)) == "exception"
    assert isinstance(chan, lw.ThreadChan)


def test_maxlen_must_be_a_mapping():
    with pytest.raises(TypeError):
        lw.ThreadChan(maxlen=5)
