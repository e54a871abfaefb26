"""A user's call that waits for the front while the user holds data_lock. Its answer is applied
under that lock, so it comes back at its own time-out, not never; nor does it hold up a query of
another thread that is on its way, and the session ends once the user lets the lock go."""

import threading
import time

import pytest

from velmora.libs import _coretest

from held_account import exchange, registered, start  # noqa: F401
from live_session import log_text, shortened, stop, wait_for

ANSWER_TIMEOUT = 1.0
# Far longer than two answer time-outs on a busy machine, far shorter than forever.
BOUND = 30.0
SNAPSHOT = {"InstrumentID": "rb2601", "ExchangeID": "SHFE"}


@pytest.fixture(autouse=True)
def short_answers(short_settings):
    yield from shortened({"flow_control_window": 0.01, "query_answer_timeout": ANSWER_TIMEOUT})


class GatedLimits(dict):
    """The session's request limits (`_FTDmaxsize`). Once `armed`, whoever next reads a query's
    limit waits there until `go`: the query sender, or a caller carrying its own query, reads it
    holding the road, right before it sends."""

    def __init__(self):
        super().__init__()
        self.armed, self.reading, self.go = threading.Event(), threading.Event(), threading.Event()

    def get(self, key, default=None):
        if key == "ReqQry" and self.armed.is_set() and not self.go.is_set():
            self.reading.set()
            self.go.wait()
        return super().get(key, default)


class Holder(threading.Thread):
    """A user thread that takes data_lock, tells `holding`, runs `call` under it once `ready` is
    set (what it returned goes to `got`) and keeps the lock until `go`."""

    def __init__(self, api, call):
        super().__init__(daemon=True)
        self.api, self.call = api, call
        self.holding, self.ready, self.go = threading.Event(), threading.Event(), threading.Event()
        self.got, self.took = [], None

    def run(self):
        with self.api.data_lock:
            self.holding.set()
            self.ready.wait()
            began = time.monotonic()
            self.got.append(self.call(self.api))
            self.took = time.monotonic() - began
            self.go.wait()


def snapshot_on_road_under_the_lock(start):
    """A session where a query holds the road and is sent just after a user took data_lock, its
    send line and its answer waiting for the lock, and another thread's quote snapshot waits
    behind it or is that query. (api, the user thread holding the lock, the snapshot's thread,
    what the snapshot returned)."""
    limits = GatedLimits()
    api = start(_FTDmaxsize=limits)
    # Far more than the test sends: nothing waits for the flow controller.
    limits.update(Session=1000, ReqQry=1000)
    holder = Holder(api, lambda a: a.get_account_ctp({}))
    got = []
    asking = threading.Thread(target=lambda: got.append(api.get_market_data(dict(SNAPSHOT))),
                              daemon=True)
    limits.armed.set()
    asking.start()
    assert limits.reading.wait(BOUND)
    assert wait_for(lambda: registered(api, "ReqQryDepthMarketData"), timeout=BOUND)
    holder.start()
    assert holder.holding.wait(BOUND)
    limits.go.set()
    return api, holder, asking, got


def lines_of(text, wanted):
    """True when the log holds a line with both words of each pair, in the order given."""
    found = [i for words in wanted
             for i, line in enumerate(text.splitlines()) if all(w in line for w in words)]
    return len(found) == len(wanted) and found == sorted(found)


def test_a_funds_query_under_data_lock_comes_back_at_its_time_out(start):
    api, holder, asking, snapshot = snapshot_on_road_under_the_lock(start)
    holder.ready.set()
    try:
        # Neither answer can be applied while the lock is held: both time out, one after the
        # other, and the funds query's caller is told so under the lock it still holds.
        assert wait_for(lambda: holder.got, timeout=BOUND), "the funds query never came back"
        assert holder.got == [None]
        assert holder.took >= ANSWER_TIMEOUT
        # The snapshot's caller writes its failure under the lock: it waits for it.
        assert snapshot == []
    finally:
        holder.go.set()
    holder.join(BOUND)
    asking.join(BOUND)
    assert snapshot == [None]
    # The sender's lines stand in the order of the queries, each before the line its caller
    # wrote on learning of its failure (the session's own queries may come between).
    assert lines_of(log_text(api), [
        ("查询合约行情快照:执行出错", "'wait_return': True"),
        ("查询账户资金:执行出错", "'wait_return': True"),
        ("查询资金账户超时或其他错误", ""),
        ("查询合约行情快照超时或其他错误", ""),
    ])
    # Let go, the session answers again.
    assert isinstance(api.get_account_ctp({}), dict)


def test_release_under_data_lock_returns_once_the_lock_is_let_go(start):
    api, holder, asking, snapshot = snapshot_on_road_under_the_lock(start)
    holder.ready.set()
    # The funds query is queued behind the snapshot.
    assert wait_for(lambda: registered(api, "ReqQryTradingAccount"), timeout=BOUND)
    ending = threading.Thread(target=api.Release, daemon=True)
    ending.start()
    try:
        assert wait_for(lambda: holder.got, timeout=BOUND), "the funds query never came back"
        assert holder.got == [None]
    finally:
        holder.go.set()
    ending.join(BOUND)
    assert not ending.is_alive(), "Release did not return"
    holder.join(BOUND)
    asking.join(BOUND)
    assert snapshot == [None]
    stop(api)
