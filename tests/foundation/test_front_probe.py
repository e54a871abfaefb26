import math
import queue
import socket
import threading
import time

import pytest

from velmora.libs import korvane

NO_FRONT = "所有前置地址均无法连接，请检查网络或地址有效性。"
# The connect time-out where a probe must give up: a front that listens answers well within it,
# on a busy machine too.
SHORT = 1.0


def test_reachable_fronts_ordered_fastest_first_and_dead_ones_dropped(
    listening, closed_port, hanging_port
):
    a, b, c = listening(), listening(), listening()
    fronts = [
        f"tcp://127.0.0.1:{closed_port}",
        f"tcp://127.0.0.1:{a}",
        f"tcp://127.0.0.1:{hanging_port}",
        f"127.0.0.1:{b}",  # no prefix: probed the same, returned unchanged
        f"tcp://127.0.0.1:{c}",
    ]
    result = korvane.select_fastest_front(fronts, timeout=SHORT)
    assert sorted(addr for addr, _ in result) == sorted([fronts[1], fronts[3], fronts[4]])
    times = [ms for _, ms in result]
    assert times == sorted(times)
    assert all(isinstance(ms, float) and 0 < ms < SHORT * 1000 for ms in times)
    assert all(isinstance(r, tuple) and len(r) == 2 for r in result)


def test_one_reachable_front_gives_one_pair(listening, closed_port):
    port = listening()
    result = korvane.select_fastest_front(
        [f"tcp://127.0.0.1:{closed_port}", f"tcp://localhost:{port}"], timeout=SHORT
    )
    assert [addr for addr, _ in result] == [f"tcp://localhost:{port}"]


def test_closed_port_is_dropped_at_once(closed_port):
    timeout = 5.0
    start = time.monotonic()
    with pytest.raises(RuntimeError) as exc:
        korvane.select_fastest_front([f"tcp://127.0.0.1:{closed_port}"], timeout=timeout)
    assert str(exc.value) == NO_FRONT
    assert time.monotonic() - start < timeout / 2  # refused, not timed out


@pytest.mark.parametrize(
    "fronts",
    [[], ["tcp://127.0.0.1:0"], ["tcp://bad host name:41205"]],
    ids=["empty", "port0", "unresolvable"],
)
def test_no_front_answers_raises(fronts):
    with pytest.raises(RuntimeError) as exc:
        korvane.select_fastest_front(fronts, timeout=SHORT)
    assert str(exc.value) == NO_FRONT


def test_front_that_does_not_answer_within_timeout_is_dropped(listening, hanging_port):
    port = listening()
    start = time.monotonic()
    result = korvane.select_fastest_front(
        [f"tcp://127.0.0.1:{hanging_port}", f"tcp://127.0.0.1:{port}"], timeout=SHORT
    )
    assert [addr for addr, _ in result] == [f"tcp://127.0.0.1:{port}"]
    assert time.monotonic() - start >= SHORT


@pytest.mark.parametrize(
    "bad",
    ["tcp://127.0.0.1", "127.0.0.1", "tcp://127.0.0.1:abc", "tcp://127.0.0.1:80:81", "tcp://127.0.0.1:"],
)
def test_malformed_address_raises_value_error(listening, bad):
    port = listening()
    with pytest.raises(ValueError):
        korvane.select_fastest_front([f"tcp://127.0.0.1:{port}", bad], timeout=SHORT)


def test_white_space_around_host_and_port_is_ignored(listening):
    port = listening()
    addr = f"tcp:// 127.0.0.1 : {port} "
    assert [a for a, _ in korvane.select_fastest_front([addr], timeout=SHORT)] == [addr]


def test_address_listed_twice_counts_once_at_its_first_place(listening):
    a, b = listening(), listening()
    fa, fb = f"tcp://127.0.0.1:{a}", f"tcp://127.0.0.1:{b}"
    result = korvane.select_fastest_front([fa, fb, fa], timeout=SHORT, max_workers=2)
    assert sorted(addr for addr, _ in result) == sorted([fa, fb])


def test_batches_run_one_after_another(listening, hanging_port):
    """25 fronts, 10 per batch: each of the three batches holds a front that
    never answers, so each waits out its own time-out; the reachable fronts of
    every batch, the short last one included, are all returned."""
    ports = [listening() for _ in range(22)]
    fronts = [f"tcp://127.0.0.1:{p}" for p in ports]
    for pos in (0, 10, 20):
        fronts.insert(pos, f"tcp://127.0.0.1:{hanging_port}")
    assert len(fronts) == 25
    start = time.monotonic()
    result = korvane.select_fastest_front(fronts, timeout=SHORT, max_workers=10)
    elapsed = time.monotonic() - start
    assert sorted(addr for addr, _ in result) == sorted(f"tcp://127.0.0.1:{p}" for p in ports)
    # All at once would have cost one time-out.
    assert elapsed >= 3 * SHORT


def test_measure_latency_puts_one_time_on_the_queue(listening, closed_port):
    q = queue.Queue()
    assert korvane._measure_latency("127.0.0.1", listening(), SHORT, q) is None
    assert korvane._measure_latency("127.0.0.1", closed_port, SHORT, q) is None
    assert korvane._measure_latency("bad host name", 80, SHORT, q) is None
    first, second, third = q.get_nowait(), q.get_nowait(), q.get_nowait()
    assert q.empty()
    assert 0 < first < SHORT * 1000
    assert math.isinf(second) and math.isinf(third)


@pytest.mark.parametrize("timeout", [-1.0, float("nan")])
def test_measure_latency_refuses_an_impossible_time_out(listening, timeout):
    # A connect time-out that is not a number or negative fails the probe; it never
    # reaches the clock arithmetic.
    q = queue.Queue()
    korvane._measure_latency("127.0.0.1", listening(), timeout, q)
    assert math.isinf(q.get_nowait())


def test_measure_latency_with_a_time_out_beyond_the_clock(listening):
    q = queue.Queue()
    korvane._measure_latency("127.0.0.1", listening(), 1e300, q)
    assert math.isfinite(q.get_nowait())


def test_documented_signature():
    assert korvane.select_fastest_front.__doc__.startswith(
        "select_fastest_front(front_addresses, timeout=2.0, max_workers=10)"
    )


@pytest.fixture
def longer_probe_timeout():
    """The settings' probe time-out, set a while beyond its production value for one test."""
    from velmora.libs import _coretest

    saved = _coretest.settings.front_probe_timeout
    _coretest.settings.front_probe_timeout = saved + SHORT
    yield _coretest.settings.front_probe_timeout
    _coretest.settings.front_probe_timeout = saved


def test_default_timeout_comes_from_the_settings(longer_probe_timeout, listening, hanging_port):
    port = listening()
    start = time.monotonic()
    result = korvane.select_fastest_front(
        [f"tcp://127.0.0.1:{hanging_port}", f"tcp://127.0.0.1:{port}"]
    )
    elapsed = time.monotonic() - start
    assert [addr for addr, _ in result] == [f"tcp://127.0.0.1:{port}"]
    # The silent front was waited for as long as the setting says, past the production time-out.
    assert elapsed >= longer_probe_timeout


def later(delay, action):
    t = threading.Timer(delay, action)
    t.start()
    return t


def test_each_front_keeps_its_own_time_whatever_finishes_first(listening):
    """A front listed first whose queue is full until 0.3 s (so its connect
    completes on the client's SYN retry) ends second, with its own long time."""
    slow = socket.socket()
    slow.bind(("127.0.0.1", 0))
    slow.listen(0)
    slow_port = slow.getsockname()[1]
    filler = socket.create_connection(("127.0.0.1", slow_port))  # fills the queue
    fast_port = listening()
    timer = later(0.3, lambda: slow.accept()[0].close())
    try:
        result = korvane.select_fastest_front(
            [f"tcp://127.0.0.1:{slow_port}", f"tcp://127.0.0.1:{fast_port}"], timeout=3.0
        )
    finally:
        timer.join()
        filler.close()
        slow.close()
    assert [addr for addr, _ in result] == [
        f"tcp://127.0.0.1:{fast_port}",
        f"tcp://127.0.0.1:{slow_port}",
    ]
    fast_ms, slow_ms = result[0][1], result[1][1]
    assert fast_ms < slow_ms and slow_ms >= 300


def test_address_listed_twice_takes_its_later_probe(listening, hanging_port):
    """The first batch waits out a silent front; meanwhile the twice-listed
    front goes away, so its second probe fails and it is dropped."""
    other = listening()
    twice = socket.create_server(("127.0.0.1", 0))
    addr = f"tcp://127.0.0.1:{twice.getsockname()[1]}"
    fronts = [addr, f"tcp://127.0.0.1:{hanging_port}", f"tcp://127.0.0.1:{other}", addr]

    def go_away_once_probed():
        twice.accept()[0].close()
        twice.close()

    closer = threading.Thread(target=go_away_once_probed, daemon=True)
    closer.start()
    try:
        result = korvane.select_fastest_front(fronts, timeout=SHORT, max_workers=3)
    finally:
        closer.join(SHORT)
        twice.close()
    assert [a for a, _ in result] == [f"tcp://127.0.0.1:{other}"]
