"""The order book a reconnection reloads: a fill that comes while the reload's answer is on its way
stands; an order the session sent on an earlier connection that the reload does not bring back
leaves the book, and is named once when the session does not know what became of it; the
session's own orders of an earlier login are never taken for another session's. Where no load
comes, an order's late returns move it on from what the session last held, never back."""

import threading
import types

import pytest

from velmora.libs import _coretest
from velmora.libs import thosttraderapi as tdapi

from held_account import ORDER, PRICE, exchange, start  # noqa: F401
from live_session import USER, HeldItem, awaiting_answer, futex_wait, in_idle_wait, in_mutex_wait
from live_session import log_text
from live_session import shortened, wait_for, workers
from test_calls_under_data_lock import Holder
from test_cancel_during_reload import BID, BOUND, LOADED, reconnected_before_the_reload

STALE = "的回报早于委托单簿所载"
NOT_RELOADED = "重连后未载回:交易所的委托单中没有它,已移出委托单簿"
EXTERNAL = " -监测到外部下单"
STARTED = "初始化完成"


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """No request limit in the way of the start-ups and the orders."""
    yield from shortened({"flow_control_window": 0.01})


def exchange_order(exchange, oid):
    ref = oid.split("_")[-1]
    o = next(o for o in exchange.orders(USER) if o.OrderRef == ref)
    return o.OrderStatus, o.VolumeTraded


def offer_at_the_bid(exchange, lots):
    """A quote that offers `lots` at the resting bid's price: the bid fills that many."""
    exchange.publish(dict(InstrumentID="rb2601", ExchangeID="SHFE", LastPrice=PRICE - 10,
                          BidPrice1=PRICE - 11, BidVolume1=50, AskPrice1=PRICE - 10,
                          AskVolume1=lots, Volume=300, UpdateTime="09:31:00",
                          PreSettlementPrice=PRICE - 20, LowerLimitPrice=PRICE * 0.9,
                          UpperLimitPrice=PRICE * 1.1))


def order_events(api, oid, seen):
    """Adds to `seen` the (status, traded volume) of each `order` event of oid on rtn_queue since;
    the last one."""
    chan = api._Notify["rtn_queue"]
    while not chan.empty():
        event = chan.get()
        if oid in event.get("order", {}):
            seen.append((event["order"][oid]["OrderStatus"], event["order"][oid]["VolumeTraded"]))
    return seen[-1] if seen else None


@pytest.mark.parametrize("offered, after", [
    (2, ("0", 2)),  # filled in full
    (1, ("1", 1)),  # part filled, the rest still working
])
def test_a_fill_while_the_reload_is_answered_stands_after_the_load(start, exchange, offered, after):
    api = start()
    oid = reconnected_before_the_reload(api, exchange, order=dict(BID, Volume=2))
    # The query has reached the exchange once its send has returned.
    assert wait_for(lambda: log_text(api).count(" -查询委托单:发送成功") == 2, timeout=BOUND)
    # The exchange took the order query before this fill: its held answer shows the order resting.
    offer_at_the_bid(exchange, offered)
    assert wait_for(lambda: exchange_order(exchange, oid) == after, timeout=BOUND)
    exchange.release_answers("ReqQryOrder")

    def settled():
        o = api._OrderDict.get(oid, {})
        return (o.get("OrderStatus"), o.get("VolumeTraded")) == after or STALE in log_text(api)

    assert wait_for(settled, timeout=BOUND)
    assert wait_for(lambda: len(api._TradeDict) == 1, timeout=BOUND)
    o = api._OrderDict[oid]
    assert (o["OrderStatus"], o["VolumeTraded"]) == after
    assert STALE not in log_text(api)
    # The user's last word of the order agrees with the exchange.
    seen = []
    assert wait_for(lambda: order_events(api, oid, seen) == after, timeout=BOUND), seen


def resting_order(api):
    """A bid that rests at the exchange, placed and acknowledged: its order id."""
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    (oid,) = api.insert_order(dict(BID))
    assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip(), timeout=BOUND)
    return oid


def reconnected_before_a_late_reload(api, exchange, short_settings):
    """The front drops and comes back; the start-up's order query (and a second one, should it be
    sent) is answered only once the test releases it, after its time-out: the start-up completes
    without the reload."""
    given_up_reload(api, exchange, short_settings, 2)


def given_up_reload(api, exchange, short_settings, logins):
    """The front drops and comes back; both order queries of the start-up are lost, given up soon:
    once the start-up of login number `logins` is complete. Only they are given up soon: once
    both are out, the rest are awaited BOUND, so that a busy machine's slow answer is not taken
    for a lost one."""
    short_settings.query_answer_timeout = 0.5
    exchange.withhold_answer("ReqQryOrder", times=2)
    before = api._nRequestID
    exchange.drop_connections(0x1001, True)
    order_query_on_road(api, order_query_on_road(api, before))
    assert wait_for(lambda: awaiting_answer(api), timeout=BOUND)
    short_settings.query_answer_timeout = BOUND
    assert wait_for(lambda: log_text(api).count(STARTED) == logins, timeout=BOUND)


def named(api, oid):
    """The reload's lines that name oid."""
    return [line for line in log_text(api).splitlines() if f" -委托单{oid}{NOT_RELOADED}" in line]


def reconnected(api, exchange, logins):
    """The front drops and comes back; once the start-up of login number `logins` is complete."""
    exchange.drop_connections(0x1001, True)
    assert wait_for(lambda: log_text(api).count(STARTED) == logins, timeout=BOUND)


@pytest.mark.parametrize("refusal, line", [
    # Lost with the connection: the order's fate is not known.
    ("lost", ",最后状态:a,成交数量:0"),
    # Booked before the drop: the order is known to be refused, and leaves without a line.
    ("booked", None),
])
def test_an_order_the_reload_does_not_bring_back_leaves_the_book_named_if_its_fate_is_unknown(
        start, exchange, refusal, line):
    api = start()
    resting = resting_order(api)
    # The exchange refuses the next order.
    exchange.reject_next_order()
    if refusal == "lost":
        exchange.withhold_answer("ReqOrderInsert")
    (refused,) = api.insert_order(dict(BID))
    if refusal == "lost":
        assert api._OrderDict[refused]["OrderStatus"] == "a"
    else:
        assert wait_for(lambda: api._OrderDict[refused]["OrderStatus"] == "5", timeout=BOUND)
    reconnected(api, exchange, 2)
    lines = named(api, refused)
    if line is None:
        assert lines == []
    else:
        assert len(lines) == 1 and lines[0].endswith(f"{NOT_RELOADED},合约rb2601{line}")
    assert log_text(api).count(NOT_RELOADED) == len(lines)
    assert refused not in api._OrderDict and resting in api._OrderDict
    # A further reconnection names nothing again.
    reconnected(api, exchange, 3)
    assert log_text(api).count(NOT_RELOADED) == len(lines)
    assert refused not in api._OrderDict and resting in api._OrderDict


def sent_before_the_drop(api, exchange):
    """An insert the exchange refuses, its refusal withheld (so lost with the connection), is sent
    on a thread of its own; the order sender stops before it books it. The thread, and the list
    its answer goes to."""
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    exchange.reject_next_order()
    exchange.withhold_answer("ReqOrderInsert")
    _coretest.requests_pause_after_insert_sent()
    placed = []
    placing = threading.Thread(target=lambda: placed.append(api.insert_order(dict(BID))),
                               daemon=True)
    placing.start()
    assert _coretest.requests_wait_paused_after_insert_sent(BOUND), "the insert never went out"
    return placing, placed


def booked_in_the_reload(api, exchange):
    """Booked once the new connection has emptied the book and its reload is on its way."""
    exchange.withhold_answer("ReqQryOrder")
    before = api._nRequestID
    exchange.drop_connections(0x1001, True)
    assert wait_for(lambda: any(r.get("reqfuncname") == "ReqQryOrder" and r.get("on_road")
                                for n, r in list(api._ReqID.items()) if n > before),
                    timeout=BOUND)
    _coretest.requests_resume_after_insert_sent()
    yield
    exchange.release_answers("ReqQryOrder")


def booked_after_the_start_up(api, exchange):
    """Booked once the new connection's start-up is complete, its reload in."""
    reconnected(api, exchange, 2)
    _coretest.requests_resume_after_insert_sent()
    yield


def booked_after_a_hold_across_the_drop(api, exchange):
    """A user takes data_lock before the sender books the insert, and lets go once the new
    connection's clear of the book waits for the lock as the sender does: either comes first."""
    holder = Holder(api, lambda a: None)
    try:
        holder.start()
        assert holder.holding.wait(BOUND)
    finally:
        _coretest.requests_resume_after_insert_sent()
    sender = workers(api)["sendreqqry_order"]
    callbacks = types.SimpleNamespace(name="ctp-trader")
    try:
        exchange.drop_connections(0x1001, True)

        def both_wait():
            mine, its = futex_wait(sender), futex_wait(callbacks)
            return mine is not None and its is not None and mine[0] == its[0]

        assert wait_for(both_wait, timeout=BOUND)
    finally:
        holder.ready.set()
        holder.go.set()
    holder.join(BOUND)
    yield


@pytest.mark.parametrize("booking", [
    booked_in_the_reload, booked_after_the_start_up, booked_after_a_hold_across_the_drop])
def test_an_insert_sent_before_the_drop_and_booked_after_it_is_named_once_and_leaves_the_book(
        start, exchange, booking):
    api = start()
    placing, placed = sent_before_the_drop(api, exchange)
    try:
        steps = booking(api, exchange)
        next(steps)
        placing.join(BOUND)
        # Its caller was told it was placed.
        ((lost, record),) = placed[0].items()
        assert record["OrderStatus"] == "a"
        next(steps, None)
    finally:
        _coretest.requests_resume_after_insert_sent()
    assert wait_for(lambda: log_text(api).count(STARTED) == 2, timeout=BOUND)
    assert wait_for(lambda: named(api, lost), timeout=BOUND)
    assert named(api, lost)[0].endswith(
        f"{NOT_RELOADED},合约rb2601,最后状态:a,成交数量:0")
    assert lost not in api._OrderDict
    # Neither alive in the book, nor named again at the next reconnection.
    reconnected(api, exchange, 3)
    assert lost not in api._OrderDict
    assert len(named(api, lost)) == 1 and log_text(api).count(NOT_RELOADED) == 1


def test_a_refusal_that_waits_for_the_login_across_a_drop_decides_and_nothing_is_named(
        start, exchange):
    api = start()
    resting = resting_order(api)
    exchange.reject_next_order()
    exchange.withhold_answer("ReqOrderInsert")
    (refused,) = api.insert_order(dict(BID))
    consumer = workers(api)["sendOnRtnOrder"]
    assert wait_for(lambda: api._OnRtnOrderqueue.empty() and in_idle_wait(consumer),
                    timeout=BOUND)
    with api.data_lock:
        # The cancel's return stops the order-return consumer at the lock; the refusal, given
        # now, waits behind it in its channel.
        assert api.cancel_order({"order_id": resting, "OrderMemo": ""}) == {
            resting: "vmtrd撤单已报送"}
        assert wait_for(lambda: api._OnRtnOrderqueue.empty() and in_mutex_wait(consumer),
                        timeout=BOUND)
        exchange.release_answers("ReqOrderInsert")
        assert wait_for(lambda: api._OnRtnOrderqueue.qsize() == 2, timeout=BOUND)
        # The front drops: the consumer takes the refusal only while the session is logged out,
        # and holds it until the next login, after the reload.
        exchange.drop_connections(0x1001, True)
        assert wait_for(lambda: not api._is_login, timeout=BOUND)
    assert wait_for(lambda: log_text(api).count(STARTED) == 2, timeout=BOUND)
    assert wait_for(lambda: "OnErrRtnOrderInsert报单失败" in log_text(api), timeout=BOUND)
    reconnected(api, exchange, 3)
    # The refusal was booked before the session judged the order: it knew its fate.
    assert named(api, refused) == []
    assert refused not in api._OrderDict
    assert api._OrderDict[resting]["OrderStatus"] == "5"


def test_an_order_sent_on_the_connection_now_up_is_not_named_by_its_late_reload(
        start, exchange, short_settings):
    api = start()
    old = resting_order(api)
    reconnected_before_a_late_reload(api, exchange, short_settings)
    # Sent and booked while the reload is still to come; its answer was made before it.
    new = resting_order(api)
    exchange.release_answers("ReqQryOrder")
    assert wait_for(lambda: old in api._OrderDict, timeout=BOUND)
    assert wait_for(lambda: log_text(api).count(LOADED) >= 2, timeout=BOUND)
    assert NOT_RELOADED not in log_text(api)
    assert api._OrderDict[new]["OrderStatus"] == "3"


def test_an_order_of_the_login_before_that_fills_after_a_reconnection_is_not_external(
        start, exchange, short_settings):
    api = start()
    oid = resting_order(api)
    # The book does not hold the order when it fills.
    reconnected_before_a_late_reload(api, exchange, short_settings)
    assert not oid.startswith(f"{api._FrontID}_{api._SessionID}_")
    offer_at_the_bid(exchange, 1)
    assert wait_for(lambda: api._OrderDict.get(oid, {}).get("OrderStatus") == "0", timeout=BOUND)
    assert EXTERNAL not in log_text(api)
    exchange.release_answers("ReqQryOrder")


# ---- an order's returns that come after a reconnection whose order load was given up

GIVEN_UP = "委托单未载入,本次登录前的委托单不在委托单簿中"
WORKING = {"a", "1", "3"}
FINAL = {"0", "5"}


def order_query_on_road(api, after):
    """The number of the order query numbered after `after`, once it is on the road."""
    found = []
    assert wait_for(lambda: found.extend(n for n, r in list(api._ReqID.items())
                                         if n > after and r.get("reqfuncname") == "ReqQryOrder"
                                         and r.get("on_road")) or found, timeout=BOUND)
    return found[0]


def a_lost_connections_load(api, exchange, short_settings):
    """A reconnection whose start-up loads the orders (the filled order among them), then one whose
    order query is lost twice."""
    reconnected(api, exchange, 2)
    given_up_reload(api, exchange, short_settings, 3)
    assert GIVEN_UP in log_text(api)


def a_replaced_querys_answer(api, exchange, short_settings):
    """A reconnection whose order query is answered before its time-out, the answer handled only
    after it behind the answer consumer; the query sent again is not sent."""
    short_settings.query_answer_timeout = 4.0
    exchange.withhold_answer("ReqQryOrder")
    before = api._nRequestID
    exchange.drop_connections(0x1001, True)
    first = order_query_on_road(api, before)
    exchange.set_return_code("ReqQryOrder", -2)
    held = HeldItem()
    api._sendOnRspqueue.put(held)
    try:
        assert held.taken.wait(BOUND)
        exchange.release_answers("ReqQryOrder")
        assert wait_for(lambda: api._sendOnRspqueue.qsize() >= 1, timeout=BOUND)
        # The answer came while its query was the step's latest.
        assert api._ReqID[first]["on_road"]
        assert wait_for(lambda: GIVEN_UP in log_text(api), timeout=BOUND)
    finally:
        held.go.set()
    assert wait_for(lambda: log_text(api).count(STARTED) == 2, timeout=BOUND)
    assert "查询委托单的响应在其后的查询之后到达,未载入" in log_text(api)
    assert GIVEN_UP in log_text(api)


def a_callers_refused_query(api, exchange, short_settings):
    """A reconnection whose order query is lost twice; then a caller's query of every order,
    refused."""
    reconnected_before_a_late_reload(api, exchange, short_settings)
    assert GIVEN_UP in log_text(api)
    short_settings.query_answer_timeout = 5.0
    exchange.withhold_answer("ReqQryOrder")
    before = api._nRequestID
    api.sendreq("ReqQryOrder", {})
    n = order_query_on_road(api, before)
    api.OnRspQryOrder(None, tdapi.CThostFtdcRspInfoField(ErrorID=5, ErrorMsg="未就绪"), n, True)
    assert wait_for(lambda: f"错误信息:未就绪,nRequestID:{n}" in log_text(api), timeout=BOUND)


# (how the connection came to give its order load up, the statuses of the order's returns left
#  out as older than what a book emptied since held)
CASES = [(a_lost_connections_load, ["a", "3"]),
         (a_replaced_querys_answer, []),
         (a_callers_refused_query, [])]


@pytest.mark.parametrize("load, left_out", CASES)
def test_an_orders_late_returns_after_an_order_load_given_up_move_it_on_never_back(
        start, exchange, short_settings, load, left_out):
    """The order's returns (acknowledged, then filled) reach the session before the drop and are
    handled only once the start-up of a connection that gave its order load up is complete."""
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    held = HeldItem()
    api._OnRtnOrderqueue.put(held)
    try:
        assert held.taken.wait(BOUND)
        (oid,) = api.insert_order(dict(BID, Volume=2))
        assert wait_for(lambda: exchange_order(exchange, oid) == ("3", 0), timeout=BOUND)
        offer_at_the_bid(exchange, 2)
        assert wait_for(lambda: exchange_order(exchange, oid) == ("0", 2), timeout=BOUND)
        # Its returns: "a", "3" and "0".
        assert wait_for(lambda: api._OnRtnOrderqueue.qsize() == 3, timeout=BOUND)
        load(api, exchange, short_settings)
    finally:
        held.go.set()
    consumer = workers(api)["sendOnRtnOrder"]
    assert wait_for(lambda: api._OnRtnOrderqueue.empty() and in_idle_wait(consumer),
                    timeout=BOUND)
    o = api._OrderDict.get(oid, {})
    assert (o.get("OrderStatus"), o.get("VolumeTraded")) == ("0", 2)
    lines = [f" -委托单{oid}的回报早于重连前委托单簿所载,未载入,状态:{status},成交数量:0"
             for status in left_out]
    assert wait_for(lambda: all(line in log_text(api) for line in lines), timeout=BOUND)
    assert log_text(api).count("早于重连前委托单簿所载") == len(lines)
    # None is taken for older than a load this connection never had.
    assert STALE not in log_text(api)
    # The user's word of the order: once shown finished, never working again.
    seen = []
    assert order_events(api, oid, seen) == ("0", 2)
    statuses = [status for status, _ in seen]
    finished = next((i for i, status in enumerate(statuses) if status in FINAL), len(statuses))
    assert not WORKING & set(statuses[finished:]), seen
