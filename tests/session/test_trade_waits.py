"""A trade return waits for the order returns the front delivered before it, and for its order, at
most `order_of_trade_wait` from when the front delivered it: while the order side lags, the fills
behind a waiting one are not held up one after another, and a Release ends the wait at once: a
fill parked then is left to the next session, even when its order is booked as the session ends. A
worker's failure ends it too, and the trade it parks is booked once the order side books its
order."""

import queue
import threading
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
# A fill parked while the session runs is booked once its order comes; one parked as the session
# is released is not, and the next session loads it from the front.
PARKED = "未找到对应委托单,暂存,委托到达后再记账\n"
RELEASED = "未找到对应委托单,会话已释放,本次不记账,下次登录时从柜台加载\n"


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
    assert RELEASED not in log_text(api)


def fill_waiting_for_its_order(start, exchange, held):
    """A session whose trade consumer waits for the order of a fill, the order side held: (api,
    the trade consumer)."""
    _coretest.settings.order_of_trade_wait = 600.0
    # Release waits for the trade consumer to park the fill and write its line: a busy machine
    # may take longer than the other tests' short wait.
    _coretest.settings.close_join_timeout = 10.0
    api = start()
    lag_order_side(api, held)
    consumer = workers(api)["sendOnRtnTrade"]
    assert isinstance(api.insert_order(dict(BUY)), dict)
    assert wait_for(lambda: len(exchange.trades(USER)) == 1, step=0.001)
    # The trade consumer has taken the trade and waits for the order returns held behind the item:
    # idle, it waits for its channel without a time-out, so a timed wait is this one.
    assert wait_for(lambda: in_timed_wait(consumer), timeout=10.0, step=0.001)
    return api, consumer


def test_a_release_ends_the_wait_at_once_and_leaves_the_fill_to_the_next_session(start, exchange,
                                                                                 held):
    api, consumer = fill_waiting_for_its_order(start, exchange, held)
    api.Release()
    assert consumer.join(5.0)
    (trade_id,) = api._TradeDict
    log = log_text(api)
    assert f" -成交回报{trade_id}{RELEASED}" in log
    assert PARKED not in log
    assert api.get_position("rb2601")["pos_long"] == 3
    # The next session's start-up loads the fill with the exchange's position details.
    assert start().get_position("rb2601")["pos_long"] == 4


def test_a_fill_parked_at_the_release_stays_unbooked_when_its_order_comes_in_the_ending(
        start, exchange, held, request):
    api, consumer = fill_waiting_for_its_order(start, exchange, held)
    # Behind the waiting fill: a held item, then a second fill, whose order returns the exchange
    # sent before it.
    trade_side = HeldItem()
    request.addfinalizer(trade_side.go.set)
    api._OnRtnTradequeue.put(trade_side)
    assert isinstance(api.insert_order(dict(BUY)), dict)
    assert wait_for(lambda: api._OnRtnTradequeue.qsize() == 2)
    first, second = (t.TradeID for t in exchange.trades(USER))
    ending = threading.Thread(target=api.Release, daemon=True)
    ending.start()
    # The first fill is parked as the session ends, with its line.
    assert trade_side.taken.wait(10.0)
    assert f"{first}{RELEASED}" in log_text(api)
    # The order side books both orders before its stop item, then the second fill is taken: the
    # first fill's order is in the book by then.
    held.go.set()
    assert workers(api)["sendOnRtnOrder"].join(10.0)
    assert sorted(o["OrderStatus"] for o in api._OrderDict.values()) == ["0", "0"]
    trade_side.go.set()
    ending.join(30.0)
    assert not ending.is_alive(), "Release did not return"
    assert not consumer.is_alive()
    # The line stands: the parked fill was not booked. The second one, whose order was in the
    # book when it was taken, was.
    log = log_text(api)
    assert log.count(RELEASED) == 1 and f"{first}{RELEASED}" in log
    details = [d for d in api._PositionDetailDict.values() if d["InstrumentID"] == "rb2601"]
    assert sorted(d["TradeID"].strip() for d in details) == sorted(["101", second.strip()])
    assert api.get_position("rb2601")["pos_long"] == 4
    # The next session's start-up loads both fills with the exchange's position details.
    assert start().get_position("rb2601")["pos_long"] == 5


def trade_event(rtn, trade_id, timeout):
    """The first event on rtn_queue that holds the trade; the events before it are passed over."""
    end = time.monotonic() + timeout
    while True:
        try:
            event = rtn.get(timeout=max(end - time.monotonic(), 0.0))
        except queue.Empty:
            raise AssertionError(f"no trade event of trade {trade_id!r}") from None
        if any(t["TradeID"] == trade_id for t in event.get("trade", {}).values()):
            return event


def park_at_a_failure(api, held, request):
    """Holds the order side, fills an order and fails a worker: the release ends the trade's wait
    and parks it, its order still held behind the item."""
    lag_order_side(api, held)
    # The trade consumer held too, so the trade return is seen routed before the failure.
    trade_side = HeldItem()
    request.addfinalizer(trade_side.go.set)
    api._OnRtnTradequeue.put(trade_side)
    assert trade_side.taken.wait(5.0)
    assert isinstance(api.insert_order(dict(BUY)), dict)
    assert wait_for(lambda: api._OnRtnTradequeue.qsize() == 1)
    trade_side.go.set()
    assert wait_for(lambda: api._OnRtnTradequeue.empty())
    # The stop items of the return consumers come behind the returns delivered so far.
    api._sendReqQryqueue.put("junk")
    assert wait_for(lambda: PARKED in log_text(api), timeout=10.0)


def test_a_fill_parked_at_a_failure_is_booked_with_its_order(start, exchange, held, request):
    # The trade would wait longer than the test: the failure's release alone parks it.
    _coretest.settings.order_of_trade_wait = 600.0
    api = start()
    park_at_a_failure(api, held, request)
    # The order side goes on: its order is booked, and so is the trade parked for it.
    held.go.set()
    (trade,) = exchange.trades(USER)
    event = trade_event(api._Notify["rtn_queue"], trade.TradeID, timeout=10.0)
    assert [t["Volume"] for t in event["trade"].values()] == [1]
    assert wait_for(lambda: api.get_position("rb2601")["pos_long"] == 4)
    details = [d for d in api._PositionDetailDict.values() if d["InstrumentID"] == "rb2601"]
    assert sorted(d["Volume"] for d in details) == [1, 3]
    assert len(details) == len(exchange.position_details(USER))


def test_a_release_after_the_failure_ends_the_wait_for_the_order_side(start, exchange, held,
                                                                       request):
    _coretest.settings.order_of_trade_wait = 600.0
    api = start()
    park_at_a_failure(api, held, request)
    # The order side still held: the user's Release does not wait for it to book anything.
    api.Release()
    assert workers(api)["sendOnRtnTrade"].join(5.0)
