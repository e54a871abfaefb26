"""The first moments after a login, with login_poll far longer than a login takes: what waited for
the login (the channels' readers, the senders, the order and trade return consumers, the quote
thread) is served as the login completes, after the first login and after a reconnection, and a
Release or a worker's failure ends the waits for a login at once."""

import time

import pytest

from velmora import linkwell

from held_account import ORDER, PRICE, exchange, registered  # noqa: F401
from live_session import (USER, FailingChan, in_threads, sessions, shortened, started_sessions,
                          wait_for, workers)

# A worker that looked at the login only once per poll would miss every bound below, half the
# poll: the other half is room for a busy machine.
POLL = 5.0
SOON = POLL / 2
# A buy at the best ask: the exchange fills it at once.
BUY = dict(ORDER, LimitPrice=PRICE + 1)


@pytest.fixture(autouse=True)
def long_poll(short_settings):
    # The front's request limits, which the start-up's queries fill, let the first order go at
    # once.
    yield from shortened(dict(login_poll=POLL, flow_control_window=0.01,
                              order_answer_timeout=20.0, query_answer_timeout=20.0))


def channels():
    return {name: linkwell.ThreadChan()
            for name in ("rtn_queue", "ans_queue", "ans_order_queue", "quote_queue")}


@pytest.fixture
def start(tmp_path, front):
    yield from started_sessions(tmp_path, front, Notify=channels,
                                quote_queue=linkwell.ThreadChan)


def soon(t0, predicate):
    """True once predicate holds, no later than SOON after t0."""
    return wait_for(predicate, timeout=max(t0 + SOON - time.monotonic(), 0.0), step=0.002)


class Events:
    """The order and trade events of a session's "rtn_queue", gathered as they come."""

    def __init__(self, api):
        self.chan, self.orders, self.trades = api._Notify["rtn_queue"], [], []

    def drain(self):
        while not self.chan.empty():
            event = self.chan.get_nowait()
            self.orders += list(event.get("order", {}).items())
            self.trades += list(event.get("trade", {}).values())
        return self

    def filled(self, oid):
        """True once the order's last event says all traded and its trade came."""
        self.drain()
        statuses = [r["OrderStatus"] for k, r in self.orders if k == oid]
        sys_ids = {r["OrderSysID"] for k, r in self.orders if k == oid}
        return statuses[-1:] == ["0"] and any(t["OrderSysID"] in sys_ids for t in self.trades)


def booked(api, oid):
    """The order is all traded in the session's books and its trade is booked."""
    with api.data_lock:
        order = api._OrderDict.get(oid)
        return order is not None and order["OrderStatus"] == "0" and any(
            t["OrderSysID"] == order["OrderSysID"] for t in api._TradeDict.values())


def test_an_order_put_as_true_arrives_is_filled_and_booked_at_once(start):
    api = start()
    t0 = time.monotonic()
    api._Orderqueue.put(dict(BUY, reqfuncname="insert_order", ReqID=1))
    events = Events(api)
    # The quote of the instrument held, which the start-up asked for, is in the quote book.
    assert soon(t0, lambda: "rb2601" in api._Quote)
    answer = api._Notify["ans_order_queue"].get(timeout=SOON)
    (oid,) = answer[1]
    assert soon(t0, lambda: events.filled(oid)), events.orders
    assert soon(t0, lambda: booked(api, oid))
    assert soon(t0, lambda: api.get_position("rb2601")["pos_long"] == 4)
    assert api._Notify["quote_queue"].get(timeout=SOON)["quote"]["InstrumentID"] == "rb2601"


def test_after_a_reconnection_what_waited_for_the_login_is_served_at_once(start, exchange):
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote)
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    ans, orders_ans = api._Notify["ans_queue"], api._Notify["ans_order_queue"]
    # Each reader takes its item and holds it for the login; each caller's request waits too.
    api._Orderqueue.put(dict(BUY, reqfuncname="insert_order", ReqID=1))
    api._Reqqueue.put({"reqfuncname": "get_account_ctp", "ReqID": 2})
    threads, direct = in_threads({"insert": lambda: api.insert_order(dict(BUY)),
                                  "funds": lambda: api.get_account_ctp({})})
    assert wait_for(lambda: api._Orderqueue.empty() and api._Reqqueue.empty())
    assert wait_for(lambda: registered(api, "ReqOrderInsert") and
                    registered(api, "ReqQryTradingAccount"))
    events = Events(api)
    exchange.restore()
    assert ans.get(timeout=10.0) is True
    t0 = time.monotonic()
    (queued,) = orders_ans.get(timeout=SOON)[1]
    assert ans.get(timeout=SOON)[2]["AccountID"] == USER
    for t in threads:
        t.join(max(t0 + SOON - time.monotonic(), 0.0))
    assert direct["funds"]["AccountID"] == USER, direct
    (placed,) = direct["insert"]
    for oid in (queued, placed):
        assert soon(t0, lambda: events.filled(oid)), (oid, events.orders)
        assert soon(t0, lambda: booked(api, oid))


def test_release_ends_the_workers_waiting_for_a_login_at_once(tmp_path, front, exchange):
    # The authentication stays unanswered: the session never logs in.
    exchange.withhold_answer("ReqAuthenticate")
    make, made = sessions(tmp_path, front, Notify=channels)
    api = make(quote_queue=linkwell.ThreadChan())
    # The readers hold an item each for the login; the return consumers and the quote thread wait
    # for it from their start.
    api._Orderqueue.put(dict(BUY, reqfuncname="insert_order", ReqID=1))
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 2})
    assert wait_for(lambda: api._Orderqueue.empty() and api._Reqqueue.empty())
    time.sleep(0.05)  # every worker is in its wait by now
    t0 = time.monotonic()
    api.Release()
    running = {name for name, t in workers(api).items() if t.is_alive()}
    assert not running and time.monotonic() - t0 < SOON, running


def test_a_worker_failure_refuses_what_waits_for_the_login_at_once(start, exchange, request):
    # The session's request channel fails a worker on demand (and at the latest as the test
    # ends, so that its reader ends with the session).
    reqs = FailingChan()
    request.addfinalizer(reqs.fail.set)
    api = start(Reqqueue=reqs)
    # Held quotes booked first: an order on an instrument without a quote is refused at once.
    assert wait_for(lambda: "rb2601" in api._Quote)
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    api._Orderqueue.put(dict(BUY, reqfuncname="insert_order", ReqID=1))
    threads, direct = in_threads({"insert": lambda: api.insert_order(dict(BUY)),
                                  "funds": lambda: api.get_account_ctp({})})
    assert wait_for(lambda: api._Orderqueue.empty())
    assert wait_for(lambda: registered(api, "ReqOrderInsert") and
                    registered(api, "ReqQryTradingAccount"))
    t0 = time.monotonic()
    reqs.fail.set()
    # The supervisor releases the session: the held order and both callers are refused, not
    # kept until the next look at the login.
    answer = api._Notify["ans_order_queue"].get(timeout=SOON)
    assert "交易接口已释放,请求未发送" in answer[1], answer
    for t in threads:
        t.join(max(t0 + SOON - time.monotonic(), 0.0))
    assert direct == {"insert": "交易接口已释放,请求未完成", "funds": None}, direct
