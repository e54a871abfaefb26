"""What the user of a live session sees of its channels, folders and waits: while the trading
front is lost, requests on the user's channels and callers that wait for an order or a query are
held for the next login and served after it; the stop item ends a dispatcher, but not before the
request it already holds is served; the order channel serves no subscriptions; without
`flowfile` the session writes beside the module."""

import os
import shutil
import uuid

import pytest

from velmora import linkwell
from velmora.libs import korvane

from held_account import ORDER, PRICE, exchange, registered  # noqa: F401
from live_session import (BROKER, USER, in_threads, log_text, shortened, started_sessions, stop,
                          wait_for)

# A buy below the market: it rests in the exchange's book.
RESTING = dict(ORDER, LimitPrice=PRICE - 100)


@pytest.fixture(autouse=True)
def quick(short_settings):
    # The waits under test stay far beyond the time a login takes.
    yield from shortened(dict(flow_control_window=0.01, order_answer_timeout=20.0,
                              query_answer_timeout=20.0, snapshot_result_timeout=5.0))


def answer_channels():
    return {name: linkwell.ThreadChan() for name in ("rtn_queue", "ans_queue", "ans_order_queue")}


@pytest.fixture
def start(tmp_path, front):
    yield from started_sessions(tmp_path, front, Notify=answer_channels)


def test_requests_and_callers_during_a_front_outage_are_served_after_the_next_login(start,
                                                                                    exchange):
    subs = linkwell.ThreadChan()
    # The start-up's snapshot reaches the quote book: an order's checks need no front.
    api = start(quote_queue=linkwell.ThreadChan(), Subscribequeue=subs)
    assert wait_for(lambda: "rb2601" in api._Quote)
    ans, orders_ans = api._Notify["ans_queue"], api._Notify["ans_order_queue"]
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    while not subs.empty():  # the start-up's own subscription
        subs.get_nowait()
    lost_as = (api._FrontID, api._SessionID)

    # The user's channels: each dispatcher takes its first item and holds it for the login.
    api._Orderqueue.put(dict(RESTING, reqfuncname="insert_order", ReqID=1))
    api._Reqqueue.put({"Subscribe": ["m2605"]})
    api._Reqqueue.put({"reqfuncname": "get_account_ctp", "ReqID": 2})
    # Callers of the session's own methods wait for their order and their query.
    threads, direct = in_threads({"insert": lambda: api.insert_order(dict(RESTING)),
                                  "funds": lambda: api.get_account_ctp({})})
    assert wait_for(lambda: api._Orderqueue.empty() and api._Reqqueue.qsize() == 1)
    assert wait_for(lambda: registered(api, "ReqOrderInsert") and
                    registered(api, "ReqQryTradingAccount"))
    # Nothing refused, answered, passed on or sent while the front is lost.
    assert direct == {} and ans.empty() and orders_ans.empty() and subs.empty()
    assert exchange.orders(USER) == []

    exchange.restore()
    assert ans.get(timeout=10.0) is True  # the new login
    for t in threads:
        t.join(10.0)
    assert direct["funds"]["AccountID"] == USER, direct
    (oid,) = direct["insert"]
    # The order went out under the new front session, not the lost one.
    assert oid.startswith(f"{api._FrontID}_{api._SessionID}_")
    assert (api._FrontID, api._SessionID) != lost_as
    (queued_oid,) = orders_ans.get(timeout=10.0)[1]
    assert ans.get(timeout=10.0)[2]["AccountID"] == USER
    # Behind the new start-up's own subscription of the instrument held.
    passed_on = [subs.get(timeout=10.0)]
    while passed_on[-1] != {"Subscribe": ["m2605"]}:
        passed_on.append(subs.get(timeout=10.0))
    assert all(m == {"Subscribe": ["rb2601"]} for m in passed_on[:-1]), passed_on
    assert wait_for(lambda: sorted(f"{o.FrontID}_{o.SessionID}_{o.OrderRef}"
                                   for o in exchange.orders(USER)) == sorted([oid, queued_oid]))
    text = log_text(api)
    assert "还没有登录" not in text and "网络连接失败" not in text


def test_the_stop_item_ends_a_dispatcher_once_the_request_it_holds_is_served(session, exchange):
    # The session stays logged out until the authentication answer is let through.
    exchange.withhold_answer("ReqAuthenticate")
    chans = answer_channels()
    vm = linkwell.ThreadChan()
    api = session(Notify=chans, VMexception_queue=vm)
    # Tested before the login wait: an idle dispatcher stops while the session is logged out.
    api._Orderqueue.put("exception")
    assert api.orderoperation.join(5.0) and not api._is_login
    # A request taken before the stop item is held for the login, and the stop item with it.
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 1})
    api._Reqqueue.put("exception")
    assert wait_for(lambda: api._Reqqueue.qsize() == 1)
    assert not api.reqoperation.join(0.2)  # many login polls
    exchange.release_answers("ReqAuthenticate")
    # The session counts as logged in before the start-up puts its True: a dispatcher's check
    # may serve the held request just before it.
    got = [chans["ans_queue"].get(timeout=10.0) for _ in range(2)]
    assert got.count(True) == 1 and {1: api._GetTradingDay(), "return": True} in got, got
    assert api.reqoperation.join(5.0)
    # What comes after the stop item stays unread and unanswered; the session itself goes on.
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 2})
    api._Orderqueue.put(dict(RESTING, reqfuncname="insert_order", ReqID=3))
    assert (api._Reqqueue.qsize(), api._Orderqueue.qsize()) == (1, 1)
    assert chans["ans_queue"].empty() and chans["ans_order_queue"].empty() and vm.empty()
    assert api.exception.is_alive() and api._is_login
    assert api.get_account_ctp({})["AccountID"] == USER


@pytest.mark.parametrize("channel, answer", [
    # Passed on to the market-data side, never answered.
    ("_Reqqueue", None),
    # Not a request of the order channel: refused under its ReqID, nothing passed on.
    ("_Orderqueue", " -请求未执行:请求缺少reqfuncname,参数:{'Subscribe': ['m2605'], 'ReqID': 3}\n"),
])
def test_subscriptions_are_served_on_the_request_channel_only(start, channel, answer):
    subs = linkwell.ThreadChan()
    api = start(Subscribequeue=subs)
    while not subs.empty():  # the start-up's own subscription
        subs.get_nowait()
    request = {"Subscribe": ["m2605"], "ReqID": 3}
    getattr(api, channel).put(dict(request))
    if answer is None:
        api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 4})
        assert api._Notify["ans_queue"].get(timeout=5.0) == {4: api._GetTradingDay(),
                                                            "return": True}
        assert subs.get_nowait() == request
    else:
        got = api._Notify["ans_order_queue"].get(timeout=5.0)
        assert list(got) == [3, "return"] and got[3].endswith(answer), got
        assert got[3] in log_text(api)
    assert subs.empty()


def new_folders(root, path):
    """The folders from path up to (not including) root that do not exist yet, deepest first."""
    out = []
    while path != root and not os.path.exists(path):
        out.append(path)
        path = os.path.dirname(path)
    return out


def remove_made(leaves, made):
    """Removes the test's own leaf folders, then the parents it made that nothing else uses."""
    for folder in made:
        if folder in leaves:
            shutil.rmtree(folder, ignore_errors=True)
        else:
            try:
                os.rmdir(folder)
            except OSError:
                pass  # another writer's files are in it meanwhile


def test_without_flowfile_logs_books_and_flows_go_beside_the_module(start):
    root = korvane.libs_dir
    assert root == os.path.dirname(os.path.abspath(korvane.__file__))
    s = f"test-{uuid.uuid4().hex}"  # folders of this test's own
    log_folder = f"{root}/logs/{BROKER}/{USER}/{s}"
    flow_folder = f"{root}/flows/{BROKER}/{USER}/FlowTrader/{s}"
    made = new_folders(root, log_folder) + new_folders(root, flow_folder)
    api = None
    try:
        api = start(flowfile="", s=s)
        assert (api._flowfile, api._logfile, api.flowTrader) == (root, log_folder, flow_folder)
        assert os.path.isdir(flow_folder)
        assert "账户登录成功" in log_text(api)
        # The books of the start-up are written into the log folder.
        assert wait_for(lambda: os.path.exists(f"{log_folder}/positiondetail.csv"))
    finally:
        if api is not None:
            stop(api)
        remove_made((log_folder, flow_folder), made)


@pytest.mark.parametrize("operation", ["insert_order", "cancel_order"])
@pytest.mark.parametrize("request_", ["rb2601", None, [("InstrumentID", "rb2601")]])
def test_order_entry_raises_only_for_a_request_that_is_not_a_dict(start, exchange, operation,
                                                                  request_):
    api = start()
    with pytest.raises(TypeError, match="the request must be a dict"):
        getattr(api, operation)(request_)
    assert exchange.orders(USER) == []
    # A dict, however bad, is answered with the refusal's text.
    assert isinstance(getattr(api, operation)({}), str)
