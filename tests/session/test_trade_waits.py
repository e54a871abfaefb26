"""A trade return waits for the order returns the front delivered before it, and for its order, at
most `order_of_trade_wait` from when the front delivered it: while the order side lags, the fills
behind a waiting one are not held up one after another, and a Release ends the wait at once."""

import time

import pytest

from velmora import linkwell
from velmora.libs import _coretest

from held_account import ORDER, PRICE, exchange  # noqa: F401
from live_session import (USER, HeldItem, in_timed_wait, log_text, shortened, started_sessions,
                          wait_for, workers)

# A buy at the best ask: the exchange fills it at once.
BUY = dict(ORDER, LimitPrice=PRICE + 1)
WAIT = 2.0
PARKED = "未找到对应委托单,暂存"


@pytest.fixture(autouse=True)
def quick_start_up(short_settings):
    yield from shortened(dict(flow_control_window=0.01, order_of_trade_wait=WAIT,
                              close_join_timeout=0.5))


@pytest.fixture
def start(tmp_path, front):
    yield from started_sessions(tmp_path, front, Notify=channels, quote_queue=linkwell.ThreadChan)


def channels():
    return {name: linkwell.ThreadChan()
            for name in ("rtn_queue", "ans_queue", "ans_order_queue", "quote_queue")}


@pytest.fixture
def held(request):
    item = HeldItem()
    request.addfinalizer(item.go.set)
    return item


def lag_order_side(api, held):
    assert wait_for(lambda: "rb2601" in api._Quote)
    api._OnRtnOrderqueue.put(held)
    assert held.taken.wait(5.0)


def test_fills_behind_a_waiting_one_are_not_held_up(start, exchange, held):
    api = start()
    lag_order_side(api, held)
    for _ in range(3):
        assert isinstance(api.insert_order(dict(BUY)), dict)
    assert wait_for(lambda: len(exchange.trades(USER)) == 3, step=0.001)
    delivered = time.monotonic()
    # Each waits for its order returns, then for its order, until WAIT after its delivery: all
    # three are parked by then, where waits counted from the consumer's take would add up.
    assert wait_for(lambda: log_text(api).count(PARKED) == 3,
                    timeout=delivered + 2 * WAIT - time.monotonic())
    # The order returns come: the parked trades are booked.
    held.go.set()
    assert wait_for(lambda: len(api._TradeDict) == 3, timeout=10.0)
    assert wait_for(lambda: api.get_position("rb2601")["pos_long"] == 6, timeout=10.0)


def test_a_release_ends_the_wait_at_once(start, exchange, held):
    _coretest.settings.order_of_trade_wait = 600.0
    api = start()
    lag_order_side(api, held)
    consumer = workers(api)["sendOnRtnTrade"]
    assert isinstance(api.insert_order(dict(BUY)), dict)
    assert wait_for(lambda: len(exchange.trades(USER)) == 1, step=0.001)
    # The trade consumer has taken the trade and waits for the order returns held behind the item:
    # idle, it waits for its channel without a time-out, so a timed wait is this one.
    assert wait_for(lambda: in_timed_wait(consumer), timeout=10.0, step=0.001)
    api.Release()
    assert consumer.join(5.0)
