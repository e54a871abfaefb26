"""Requests that passed the login check and then waited for the front's request limits while the
front dropped and came straight back: none of them goes out on the new connection before its
login (the front would refuse it "CTP:还没有登录" while its caller is told it went); each goes
once the session has logged in again, and every caller is served."""

import time
from collections import Counter

from velmora import linkwell

from fill_account import MARKET
from fill_helpers import ORDER
from live_session import USER, in_threads, log_text, wait_for

RESTING = dict(ORDER, InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open",
               Volume=1, LimitPrice=MARKET["rb2601"][1] - 100)


def connections(api):
    return log_text(api).count("交易地址连接成功")


def callers_requests(api, after):
    """The requests numbered after `after` that a caller waits for, by name."""
    return Counter(r["reqfuncname"] for n, r in list(api._ReqID.items())
                   if n > after and r.get("wait_return"))


def test_requests_held_up_by_the_request_limits_across_a_reconnection_wait_for_its_login(
        start, exchange, short_settings):
    # Quotes reach the quote book: the orders' checks ask the front for no snapshot.
    api = start(quote_queue=linkwell.ThreadChan())
    assert wait_for(lambda: "rb2601" in api._Quote)
    (old,) = api.insert_order(dict(RESTING))
    assert wait_for(lambda: api._OrderDict[old]["OrderStatus"] == "3")
    # From here every request waits for the front's request limits: the start-up's sends fill
    # the window until it is shortened again.
    short_settings.flow_control_window = 60.0
    asked = api._nRequestID
    threads, got = in_threads({
        "cancel": lambda: api.cancel_order({"order_id": old, "OrderMemo": ""}),
        "insert": lambda: api.insert_order(dict(RESTING)),
        "funds": lambda: api.get_account_ctp({})})
    api._Orderqueue.put(dict(RESTING, reqfuncname="insert_order", ReqID=1))
    api._Reqqueue.put({"reqfuncname": "get_account_ctp", "ReqID": 2})
    expected = Counter(ReqOrderAction=1, ReqOrderInsert=2, ReqQryTradingAccount=2)
    assert wait_for(lambda: callers_requests(api, asked) == expected), callers_requests(api, asked)
    # Both senders sit in the flow controller's wait by now.
    time.sleep(0.1)
    exchange.drop_connections(4097)
    assert wait_for(lambda: connections(api) == 2)
    short_settings.flow_control_window = 0.01
    for t in threads:
        t.join(10.0)
    assert got["cancel"] == {old: "vmtrd撤单已报送"}, got
    assert isinstance(got["insert"], dict) and got["funds"]["AccountID"] == USER, got
    order_answer = api._Notify["ans_order_queue"].get(timeout=5.0)
    assert isinstance(order_answer[1], dict), order_answer
    # The new login's True comes first.
    funds_answer = api._Notify["ans_queue"].get(timeout=5.0)
    while funds_answer is True:
        funds_answer = api._Notify["ans_queue"].get(timeout=5.0)
    assert funds_answer[2]["AccountID"] == USER, funds_answer
    # The cancel took effect and both new orders rest in the exchange's book.
    assert wait_for(lambda: sorted(o.OrderStatus for o in exchange.orders(USER)) == ["3", "3", "5"])
    assert "还没有登录" not in log_text(api)
