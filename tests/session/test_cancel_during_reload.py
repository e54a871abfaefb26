"""A cancel made after a reconnection, before the start-up has loaded the order book again: the
book lacks the order only because the reload has not come, so the cancel waits for it, within
its own time-out, and then looks the order up."""

import ctypes
import threading

import pytest

from held_account import ORDER, PRICE, exchange, start  # noqa: F401
from live_session import USER, held_by_another_thread, in_timed_wait, log_text, shortened, wait_for

BID = dict(ORDER, LimitPrice=PRICE - 10)  # rests at the exchange
# Far longer than anything here takes once nothing holds it up.
BOUND = 30.0
NOT_THERE = " -撤单失败,委托单不存在"
RELOADING = " -撤单失败,重连后委托单正在重新载入,该委托单暂不在委托单簿中,请释放data_lock以完成载入,参数:"
TIMED_OUT = " -撤单错误,获取回报超时,"
NOT_LOADED = " -撤单失败,该委托单不在委托单簿中,登录后委托单未能载入,"
LOADED = " -查询委托单成功"
_libc = ctypes.CDLL(None)


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """No request limit in the way of the start-ups and the orders."""
    yield from shortened({"flow_control_window": 0.01})


def cancelling(api, oid):
    """A thread that cancels oid, named so that its wait can be seen (in_timed_wait); what the
    cancel answered goes to its `got`."""
    got = []

    def run():
        _libc.prctl(15, b"canceller", 0, 0, 0)  # the thread's name, as the kernel shows it
        got.append(api.cancel_order({"order_id": oid, "OrderMemo": ""}))

    t = threading.Thread(target=run, name="canceller", daemon=True)
    t.got = got
    t.start()
    return t


def reconnected_before_the_reload(api, exchange, orders=1, order=BID, withheld=1):
    """Resting orders placed (one, or `orders`); then the front drops and comes back, and its
    start-up's order query waits at the exchange (so does its second one, should the first be given
    up on, with withheld=2): the order's id (a list of them for several)."""
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    oids = [next(iter(api.insert_order(dict(order)))) for _ in range(orders)]
    for oid in oids:
        assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip(), timeout=BOUND)
    exchange.withhold_answer("ReqQryOrder", withheld)
    before = api._nRequestID
    exchange.drop_connections(0x1001, True)
    assert wait_for(lambda: log_text(api).count(" -账户登录成功") == 2, timeout=BOUND)
    # The new connection's order query went out, and its answer is held.
    assert wait_for(lambda: any(r.get("reqfuncname") == "ReqQryOrder" and r.get("on_road")
                                for n, r in list(api._ReqID.items()) if n > before),
                    timeout=BOUND)
    return oids[0] if orders == 1 else oids


def exchange_status(exchange, oid):
    ref = oid.split("_")[-1]
    return next((o.OrderStatus for o in exchange.orders(USER) if o.OrderRef == ref), None)


@pytest.mark.parametrize("resting, dropped_again", [
    (True, False),   # the reload brings it back: sent and answered as usual
    (False, False),  # the exchange does not hold it either: refused
    (True, True),    # the reload's connection is lost too: the next one's reload decides
])
def test_a_cancel_during_the_reload_waits_for_it_and_is_then_looked_up(
        start, exchange, resting, dropped_again):
    api = start()
    oid = reconnected_before_the_reload(api, exchange)
    target = oid if resting else oid[:oid.rindex("_") + 1] + "999"
    canceller = cancelling(api, target)
    assert wait_for(lambda: in_timed_wait(canceller), timeout=BOUND), \
        f"the cancel did not wait for the reload: {canceller.got}"
    if dropped_again:
        # The withheld answer is that lost connection's; the next connection's query is answered.
        exchange.drop_connections(0x1001, True)
        assert wait_for(lambda: log_text(api).count(" -账户登录成功") == 3, timeout=BOUND)
    else:
        exchange.release_answers("ReqQryOrder")
    canceller.join(BOUND)
    (answer,) = canceller.got
    if resting:
        assert answer == {oid: "vmtrd撤单已报送"}
        assert wait_for(lambda: exchange_status(exchange, oid) == "5", timeout=BOUND)
        assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "5", timeout=BOUND)
        assert NOT_THERE not in log_text(api)
    else:
        assert NOT_THERE in answer, answer
        # Refused only once the reload was in.
        text = log_text(api)
        assert text.rindex(LOADED) < text.index(NOT_THERE)
        assert exchange_status(exchange, oid) == "3"
    if not dropped_again:
        assert wait_for(lambda: "初始化完成" in log_text(api).split(LOADED)[-1], timeout=BOUND)


def test_a_cancel_whose_reload_does_not_come_in_its_time_out_is_answered_so_and_not_sent(
        start, exchange, short_settings):
    api = start()
    oid = reconnected_before_the_reload(api, exchange)
    short_settings.order_answer_timeout = 0.3
    canceller = cancelling(api, oid)
    canceller.join(BOUND)
    (answer,) = canceller.got
    assert TIMED_OUT in answer and "委托单不存在" not in answer, answer
    assert TIMED_OUT in log_text(api)
    exchange.release_answers("ReqQryOrder")
    # The reload brings the order back, resting: the cancel never went out.
    assert wait_for(lambda: oid in api._OrderDict, timeout=BOUND)
    assert exchange_status(exchange, oid) == "3"
    assert " -撤单:" not in log_text(api)


def test_a_release_ends_a_cancels_wait_for_the_reload(start, exchange):
    api = start()
    oid = reconnected_before_the_reload(api, exchange)
    canceller = cancelling(api, oid)
    assert wait_for(lambda: in_timed_wait(canceller), timeout=BOUND), canceller.got
    api.Release()
    canceller.join(BOUND)
    assert canceller.got == ["交易接口已释放,请求未完成"]
    assert exchange_status(exchange, oid) == "3"


def test_a_cancel_waiting_for_the_reload_that_another_thread_holds_the_lock_past_comes_back_unsent(
        start, exchange, short_settings):
    """The cancel lets the lock go while it waits for the reload; a user takes it then and keeps
    it. The cancel needs it back to look the order up, and gives up at its own time-out, while
    the lock is still held: unsent, with the words of a time-out."""
    api = start()
    oid = reconnected_before_the_reload(api, exchange)
    short_settings.order_answer_timeout = 3.0
    canceller = cancelling(api, oid)
    assert wait_for(lambda: in_timed_wait(canceller), timeout=BOUND), canceller.got
    with held_by_another_thread(api, BOUND):
        canceller.join(BOUND)
        assert canceller.got, "the cancel waited for the lock past its time-out"
        (answer,) = canceller.got
        assert " -撤单:等待超时已撤回,未发送,参数:" in answer, answer
    exchange.release_answers("ReqQryOrder")
    assert wait_for(lambda: oid in api._OrderDict, timeout=BOUND)
    assert exchange_status(exchange, oid) == "3"


def test_a_cancel_made_in_the_callers_own_hold_is_refused_at_once_and_others_wait_for_the_reload(
        start, exchange):
    api = start()
    held_oid, other_oid = reconnected_before_the_reload(api, exchange, orders=2)
    with api.data_lock:
        # The reload needs the lock this thread holds: the answer says so, and comes at once.
        answer = api.cancel_order({"order_id": held_oid, "OrderMemo": ""})
        assert RELOADING in answer, answer
        assert f"'order_id': '{held_oid}'" in answer
        other = cancelling(api, other_oid)
    # Another thread's cancel waits for the reload as before; so does the same call once the lock
    # is let go.
    assert wait_for(lambda: in_timed_wait(other), timeout=BOUND), other.got
    again = cancelling(api, held_oid)
    assert wait_for(lambda: in_timed_wait(again), timeout=BOUND), again.got
    exchange.release_answers("ReqQryOrder")
    for t, oid in ((other, other_oid), (again, held_oid)):
        t.join(BOUND)
        assert t.got == [{oid: "vmtrd撤单已报送"}]
        assert wait_for(lambda: exchange_status(exchange, oid) == "5", timeout=BOUND)
    text = log_text(api)
    assert RELOADING in text and NOT_THERE not in text and TIMED_OUT not in text


def test_a_callers_order_query_answered_during_the_reload_does_not_end_it(
        start, exchange, short_settings):
    api = start()
    # The start-up's own query, sent twice, gives up waiting; the caller's goes out behind it and
    # is answered (empty) while the exchange still holds back the start-up's answers.
    short_settings.query_answer_timeout = 2.0
    oid = reconnected_before_the_reload(api, exchange, withheld=2)
    api.sendreq("ReqQryOrder", {"ExchangeID": "DCE"})
    assert wait_for(lambda: any("查询委托单失败,数据为空" in line and "'ExchangeID': 'DCE'" in line
                                for line in log_text(api).splitlines()), timeout=BOUND)
    # Still no load: the cancel is told so, not that the exchange lacks the order.
    answer = api.cancel_order({"order_id": oid, "OrderMemo": ""})
    assert NOT_LOADED in answer, answer
    # The start-up's own answers, late, load the book.
    exchange.release_answers("ReqQryOrder")
    assert wait_for(lambda: oid in api._OrderDict, timeout=BOUND)
    assert api.cancel_order({"order_id": oid, "OrderMemo": ""}) == {oid: "vmtrd撤单已报送"}
    assert wait_for(lambda: exchange_status(exchange, oid) == "5", timeout=BOUND)
    assert NOT_THERE not in log_text(api)
