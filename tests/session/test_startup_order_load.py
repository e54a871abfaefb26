"""The start-up's own order load after a reconnection: a query lost, refused or not sent is sent once
more; when that one fails too the start-up completes without the orders and says so, a cancel of an
order the book lacks is told the truth at once, and a caller's query of every order loads the book
in their place. A cancel made while its thread holds data_lock, however it took it, never waits for
a load that needs that lock."""

import threading

import pytest

from velmora import linkwell
from velmora.libs import thosttraderapi as tdapi

from held_account import PRICE, channels, exchange, start  # noqa: F401
from live_session import log_text, shortened, wait_for
from test_cancel_during_reload import (BID, BOUND, NOT_THERE, RELOADING, TIMED_OUT, cancelling,
                                       exchange_status)

SENT = "vmtrd撤单已报送"
NOT_LOADED = ("委托单未载入,本次登录前的委托单不在委托单簿中;可发送不带过滤条件的委托单查询"
              '(api.sendreq("ReqQryOrder", {}))载入')
NOT_RELOADED = (" -撤单失败,该委托单不在委托单簿中,登录后委托单未能载入,不会再自动载入;"
                '请发送不带过滤条件的委托单查询(api.sendreq("ReqQryOrder", {}))载入委托单后再撤单,'
                "参数:")


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """No request limit in the way of the start-ups and the orders; a lost answer is given up on
    soon."""
    yield from shortened({"flow_control_window": 0.01, "query_answer_timeout": 1.0})


def resting(api, orders=1):
    """Resting orders placed and acknowledged by the exchange: their ids."""
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    oids = [next(iter(api.insert_order(dict(BID)))) for _ in range(orders)]
    for oid in oids:
        assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip(), timeout=BOUND)
    return oids


def order_queries_after(api, before):
    """The numbers of the order queries registered after request `before` that are on the road."""
    return [n for n, r in list(api._ReqID.items())
            if n > before and r.get("reqfuncname") == "ReqQryOrder" and r.get("on_road")]


def refuse(api, before):
    """Refuses the start-up's order query once it is on the road (its own answer is withheld):
    its number."""
    found = []
    assert wait_for(lambda: found.extend(order_queries_after(api, before)) or found,
                    timeout=BOUND)
    api.OnRspQryOrder(None, tdapi.CThostFtdcRspInfoField(ErrorID=5, ErrorMsg="委托单未就绪"),
                      found[0], True)
    return found[0]


def drop_failing(api, exchange, how, tries):
    """Drops the front with reconnection; the new start-up's first `tries` order queries fail
    `how`: (the start-up's failure as its init_error names it, for the last try)."""
    before = api._nRequestID
    if how == "unsent":
        exchange.set_return_code("ReqQryOrder", -2, tries)
    else:
        exchange.withhold_answer("ReqQryOrder", tries)
    exchange.drop_connections(0x1001, True)
    if how == "refused":
        for _ in range(tries):
            before = refuse(api, before)
    return {"lost": "查询委托单失败,获取响应超时",
            "refused": "查询委托单失败,委托单未就绪",
            "unsent": "查询委托单失败,未处理请求超过许可数"}[how]


def events(api):
    """The events on rtn_queue by now."""
    chan, seen = api._Notify["rtn_queue"], []
    while not chan.empty():
        seen.append(chan.get_nowait())
    return seen


@pytest.mark.parametrize("how", ["lost", "refused", "unsent"])
def test_an_order_query_of_the_start_up_that_fails_once_is_sent_again_and_loads_the_book(
        start, exchange, how):
    api = start()
    (oid,) = resting(api)
    drop_failing(api, exchange, how, 1)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    # The book holds the order when `True` comes, and nothing says that a load failed.
    assert oid in api._OrderDict
    assert not any("init_error" in e for e in events(api))
    assert "委托单未载入" not in log_text(api)
    assert api.cancel_order({"order_id": oid, "OrderMemo": ""}) == {oid: SENT}
    assert wait_for(lambda: exchange_status(exchange, oid) == "5", timeout=BOUND)


@pytest.mark.parametrize("how", ["lost", "refused", "unsent"])
def test_when_both_order_queries_fail_the_start_up_completes_and_a_callers_full_query_loads_the_book(
        start, exchange, how):
    api = start()
    held, other = resting(api, orders=2)
    failure = drop_failing(api, exchange, how, 2)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    told = [e["init_error"] for e in events(api) if "init_error" in e]
    assert told == [f"{failure},再次查询仍失败,{NOT_LOADED}"]
    assert f" -{told[0]}\n" in log_text(api)
    assert api._OrderDict == {}
    # No load is coming: a cancel is told so at once, in the caller's hold or not.
    with api.data_lock:
        answer = api.cancel_order({"order_id": held, "OrderMemo": ""})
    assert NOT_RELOADED in answer and f"'order_id': '{held}'" in answer, answer
    elsewhere = cancelling(api, other)
    elsewhere.join(BOUND)
    assert len(elsewhere.got) == 1 and NOT_RELOADED in elsewhere.got[0], elsewhere.got
    # A query narrowed to another exchange loads none of them, and ends nothing.
    api.sendreq("ReqQryOrder", {"ExchangeID": "DCE"})
    assert wait_for(lambda: any("查询委托单失败,数据为空" in line and "'ExchangeID': 'DCE'" in line
                                for line in log_text(api).splitlines()), timeout=BOUND)
    assert NOT_RELOADED in api.cancel_order({"order_id": held, "OrderMemo": ""})
    # A query of every order loads the book: its orders are cancelled, an order the exchange
    # lacks is refused as such.
    api.sendreq("ReqQryOrder", {})
    assert wait_for(lambda: held in api._OrderDict and other in api._OrderDict, timeout=BOUND)
    assert api.cancel_order({"order_id": held, "OrderMemo": ""}) == {held: SENT}
    assert wait_for(lambda: exchange_status(exchange, held) == "5", timeout=BOUND)
    missing = held[:held.rindex("_") + 1] + "999"
    assert NOT_THERE in api.cancel_order({"order_id": missing, "OrderMemo": ""})
    assert exchange_status(exchange, other) == "3"
    assert TIMED_OUT not in log_text(api)


class CancellingEvents:
    """The user's event channel; once armed, the put of the first `order` event of `trigger`
    cancels `target` there, on the thread that pushes the event, and keeps the answer."""

    def __init__(self, api_box):
        self.chan = linkwell.ThreadChan()
        self.api_box, self.trigger, self.target = api_box, None, None
        self.got, self.done = [], threading.Event()

    def put(self, item, *args, **kw):
        if self.trigger and self.trigger in item.get("order", {}):
            self.trigger = None
            self.got.append(self.api_box[0].cancel_order({"order_id": self.target,
                                                          "OrderMemo": ""}))
            self.done.set()
        self.chan.put(item, *args, **kw)

    def __getattr__(self, name):
        return getattr(self.chan, name)


def test_a_cancel_made_from_a_channels_put_of_an_order_not_loaded_is_answered_at_once(
        start, exchange, short_settings):
    box = []
    events_chan = CancellingEvents(box)
    api = start(Notify=dict(channels(), rtn_queue=events_chan))
    box.append(api)
    filled, target = resting(api, orders=2)
    drop_failing(api, exchange, "lost", 2)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    # Room for a wait to show itself, well short of BOUND.
    short_settings.order_answer_timeout = 5.0
    events_chan.target, events_chan.trigger = target, filled
    # The first order fills: its return is pushed to the user under data_lock, on the thread that
    # books order returns, and the put cancels the other order, which the book lacks.
    exchange.publish(dict(InstrumentID="rb2601", ExchangeID="SHFE", LastPrice=PRICE - 10,
                          BidPrice1=PRICE - 11, BidVolume1=50, AskPrice1=PRICE - 10,
                          AskVolume1=1, Volume=300, UpdateTime="09:31:00",
                          PreSettlementPrice=PRICE - 20, LowerLimitPrice=PRICE * 0.9,
                          UpperLimitPrice=PRICE * 1.1))
    assert events_chan.done.wait(BOUND)
    (answer,) = events_chan.got
    assert NOT_RELOADED in answer and f"'order_id': '{target}'" in answer, answer
    # The start-up's own answers, late, still load the book: the other order is back, resting,
    # and can be cancelled.
    exchange.release_answers("ReqQryOrder")
    assert wait_for(lambda: target in api._OrderDict, timeout=BOUND)
    assert exchange_status(exchange, target) == "3"
    assert api.cancel_order({"order_id": target, "OrderMemo": ""}) == {target: SENT}
    assert wait_for(lambda: exchange_status(exchange, target) == "5", timeout=BOUND)
    assert TIMED_OUT not in log_text(api)
