"""The operations table behind the dispatchers: the keys read from a request, block=True, an
operation that completes its request in place, results handed to the user as fresh objects, and
no Python module at work on the way. The operations are stood in for by test functions of the
core, and get their own back afterwards."""

import copy
import json
import queue

import pytest

from velmora import linkwell
from velmora.libs import _coretest

from request_helpers import log_in


@pytest.fixture
def chans():
    return {"ans_queue": linkwell.ThreadChan(), "ans_order_queue": linkwell.ThreadChan()}


@pytest.fixture
def api(session, chans):
    return log_in(session(Notify=dict(chans)))


@pytest.fixture
def stand_in():
    placed = []

    def put(channel, name, kind):
        _coretest.requests_stand_in(channel, name, kind)
        placed.append((channel, name))

    yield put
    for channel, name in placed:
        _coretest.requests_stand_in(channel, name, "absent")


def ask(api, chans, item, channel="ans_queue"):
    (api._Reqqueue if channel == "ans_queue" else api._Orderqueue).put(item)
    return chans[channel].get(timeout=2.0)


@pytest.mark.parametrize("name, item, expected", [
    ("get_comb_position", {"CombInstrumentID": "SP a&b", "best_price": None, "other": 1},
     {"arg0": "SP a&b", "arg1": None, "block": True}),
    ("qry_symbol_comb_uncomb", {"ExchangeID": "DCE"}, {"arg0": "DCE", "block": False}),
    ("get_comb_action_pos", {"InstrumentID": "ignored"}, {"block": False}),
])
def test_listed_keys_are_passed_in_order_with_block(api, chans, stand_in, name, item, expected):
    stand_in("Requests", name, "echo_arguments")
    answer = ask(api, chans, dict(item, reqfuncname=name, ReqID=1))
    assert answer == {1: expected, "return": True}
    assert list(answer[1]) == list(expected)


@pytest.mark.parametrize("name, item, missing", [
    ("get_comb_position", {"CombInstrumentID": "SP a&b"}, "best_price"),
    ("qry_symbol_comb_uncomb", {"exchange": "DCE"}, "ExchangeID"),
])
def test_a_missing_key_is_answered_without_running_the_operation(api, chans, stand_in, name,
                                                                 item, missing):
    stand_in("Requests", name, "raise_runtime_error")
    answer = ask(api, chans, dict(item, reqfuncname=name, ReqID=2))
    assert f" -请求未执行:KeyError: '{missing}',参数:" in answer[2]


def test_an_operation_completes_its_request_in_place(api, chans, stand_in):
    stand_in("Requests", "insert_comb_action", "complete_request")
    request = {"reqfuncname": "insert_comb_action", "ReqID": ("c", 1), "InstrumentID": "x",
               "_signal_quote": True, "legs": ["a", "b"]}
    answer = ask(api, chans, request)
    assert answer == {("c", 1): {"reqfuncname": "ReqCombActionInsert", "ReqID": "('c', 1)",
                                 "InstrumentID": "x", "legs": "['a', 'b']", "nRequestID": 7},
                      "return": True}
    # The caller's dict is completed in place; what the operation left alone stays as it was.
    assert request == {"reqfuncname": "ReqCombActionInsert", "ReqID": ("c", 1),
                       "InstrumentID": "x", "legs": ["a", "b"], "nRequestID": 7}


@pytest.mark.parametrize("kind, text", [
    ("raise_value_error", "ValueError: 坏的参数"),
    ("raise_runtime_error", "运行出错"),
])
def test_an_error_inside_an_operation_is_answered(api, chans, stand_in, kind, text):
    stand_in("Requests", "get_comb_action_pos", kind)
    answer = ask(api, chans, {"reqfuncname": "get_comb_action_pos", "ReqID": 3})
    assert f" -请求未执行:{text},参数:" in answer[3]
    assert ask(api, chans, {"reqfuncname": "_get_trading_day", "ReqID": 4})[4]


def test_order_channel_serves_its_own_table(api, chans):
    answer = ask(api, chans, {"reqfuncname": "insert_order", "ReqID": 5}, "ans_order_queue")
    assert list(answer) == [5, "return"] and "报单失败,缺少参数:InstrumentID" in answer[5]
    # A name of the other channel's table is unknown here.
    answer = ask(api, chans, {"reqfuncname": "_get_trading_day", "ReqID": 6}, "ans_order_queue")
    assert "未知的请求名称'_get_trading_day'" in answer[6]


def test_answers_need_no_python_module_and_are_fresh_objects(session, monkeypatch):
    # Any other object with put is handed a fresh object of its own.
    notify = {"ans_queue": queue.Queue()}
    api = log_in(session(Notify=notify))

    def refuse(*a, **k):
        raise AssertionError("no copy or JSON of Python objects on the way to the user")
    monkeypatch.setattr(copy, "deepcopy", refuse)
    monkeypatch.setattr(json, "dumps", refuse)
    for i in range(2):
        api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": i})
    first, second = (notify["ans_queue"].get(timeout=2.0) for _ in range(2))
    assert first == {0: api._GetTradingDay(), "return": True} and second[1] == first[0]
    assert first is not second
