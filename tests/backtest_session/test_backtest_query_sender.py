"""The backtest's query sender, handed request items directly: the live sender's road with no
flow controller to wait for. It numbers and registers each request, sends it through the item's
operation, waits for the request's own last answer and tells a waiting caller the outcome."""

import pytest

from callbacks_kit import info, log_text, outcome, record, send, sent, wait_for
from live_session import shortened
from session_kit import Engine


@pytest.fixture
def bt(run):
    r = run(Engine([]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    return r


def last(api, n, rsp_info=None, callback="OnRspQryTradingAccount"):
    api.to_dict(record("CThostFtdcTradingAccountField", CurrencyID="CNY"), rsp_info, n, True,
                callback, {"reqfunc": "ReqQry"})


def test_requests_are_numbered_registered_and_sent_one_at_a_time(bt):
    api = bt.api
    first = send(api, "ReqQryTradingAccount", wait_return=True, memo="一")
    second = send(api, "ReqQryTradingAccount", wait_return=True)
    assert wait_for(lambda: first == [({"field": 1}, 1)])
    assert second == []  # the first is on the road
    assert api._ReqID == {1: {"wait_return": True, "memo": "一",
                              "reqfuncname": "ReqQryTradingAccount"}}
    # Answers of other requests, and answers before the last, are passed over.
    last(api, 5)
    api.to_dict(None, None, 1, False, "OnRspQryTradingAccount", {"reqfunc": "ReqQry"})
    assert api._BackSuccFail.empty()
    last(api, 1)
    assert outcome(api) is True
    assert wait_for(lambda: second == [({"field": 1}, 2)])
    assert api._nRequestID == 2
    last(api, 2)
    assert outcome(api) is True
    line = next(x for x in log_text(api).splitlines() if ",nRequestID:1," in x)
    assert line.endswith(" -查询:发送成功,nRequestID:1,参数:{'wait_return': True, 'memo': '一', "
                         "'reqfuncname': 'ReqQryTradingAccount'}")


@pytest.mark.parametrize("reqfuncname, expected", [
    ("ReqQryTradingAccount", None),
    ("ReqOrderInsert", "资金不足"),
    ("ReqOrderAction", "资金不足"),
])
def test_a_refused_last_answer_fails_the_caller(bt, reqfuncname, expected):
    api = bt.api
    sent(send(api, reqfuncname, wait_return=True), 1)
    last(api, 1, info(3, "资金不足"))
    assert outcome(api) == expected
    assert ":收到响应/回报,bIsLast:True,nRequestID:1,rspinfo:{'ErrorID': 3" in log_text(api)


@pytest.mark.parametrize("no_log", [False, True])
@pytest.mark.parametrize("code, text", [(-2, "未处理请求超过许可数"), (-5, "未知错误")])
def test_a_failed_send_is_printed_and_fails_the_caller_at_once(bt, capsys, code, text, no_log):
    api = bt.api
    send(api, "ReqQryOrder", code=code, wait_return=True, no_log=no_log)
    assert outcome(api) is None
    # Logged unless no_log; printed, with a line end of its own, either way.
    assert (f" -查询:{text},nRequestID:1," in log_text(api)) is not no_log
    out = capsys.readouterr().out
    assert f" -查询:{text},nRequestID:1," in out and "'ReqQryOrder'}\n\n" in out
    # Nothing waits on the road: the next request goes at once.
    calls = send(api, "ReqQryOrder")
    assert wait_for(lambda: calls == [({"field": 1}, 2)])
    last(api, 2, callback="OnRspQryOrder")


def test_an_operation_that_raises_fails_its_request_only(bt):
    api = bt.api

    def broken(field, n):
        raise ValueError("坏的请求")

    api._sendReqQryqueue.put((broken, None, "查询", {"reqfuncname": "ReqQryOrder",
                                                     "wait_return": True}))
    assert outcome(api) is None
    assert "查询:发送出错,错误信息:ValueError: 坏的请求,nRequestID:1," in log_text(api)
    sent(send(api, "ReqQryOrder", wait_return=True), 2)
    last(api, 2, callback="OnRspQryOrder")
    assert outcome(api) is True


def test_no_answer_in_time_is_logged_as_lost_and_fails_the_caller(bt, capsys):
    api = bt.api
    for _ in shortened({"query_answer_timeout": 0.05}):
        send(api, "ReqQryOrder", wait_return=True, no_log=True)
        assert outcome(api) is None
    text = log_text(api)
    assert " -查询:执行出错,数据丢失,参数:{'wait_return': True, 'no_log': True, " in text
    assert "发送成功" not in text  # no_log: no send line
    assert "数据丢失" in capsys.readouterr().out


@pytest.mark.parametrize("reqfuncname, then, expected", [
    ("ReqOrderInsert", "answer", True),     # the note after "Disconnected" stands in for it
    ("ReqOrderAction", "answer", True),
    ("ReqOrderAction", None, None),         # none within the shortened wait: lost
    ("ReqOrderInsert", "Disconnected", None),
    ("ReqQryOrder", "answer", None),        # any other request fails at once
])
def test_an_order_request_outlives_a_bare_disconnection_by_one_note(bt, reqfuncname, then,
                                                                     expected):
    api = bt.api
    # Shortened only where it runs out; where a note follows, the wait leaves a busy machine
    # room to deliver it.
    for _ in shortened({"disconnect_retake_wait": 0.2 if then is None else 10.0}):
        sent(send(api, reqfuncname, wait_return=True), 1)
        api._RoadOne.put("Disconnected")
        if then == "answer":
            last(api, 1)
        elif then:
            api._RoadOne.put(then)
        assert outcome(api) is expected
    assert ("执行出错,数据丢失" in log_text(api)) is (expected is None)


def test_empty_items_are_passed_over_and_the_stop_item_ends_the_sender(bt):
    api = bt.api
    api._sendReqQryqueue.put(None)
    calls = send(api, "ReqQryOrder")
    assert wait_for(lambda: calls == [({"field": 1}, 1)])
    last(api, 1, callback="OnRspQryOrder")
    api._sendReqQryqueue.put("exception")
    api.sendreqqry.join(5)
    assert not api.sendreqqry.is_alive()
    assert api._BackSuccFail.empty()  # nobody waited


def test_a_login_answer_sets_the_spinner_and_the_start_up_never_draws_it(bt, capsys):
    api = bt.api
    sent(send(api, "ReqUserLogin", wait_return=True), 1)
    api.to_dict(record("CThostFtdcRspUserLoginField", FrontID=3, SessionID=4), None, 1, True,
                "OnRspUserLogin", {"reqfunc": "ReqQry"})
    assert outcome(api) is True
    assert api.progresss == "|" and api._FrontID == 3
    assert "初始化中" not in capsys.readouterr().out  # logged in since construction
