"""The request and order dispatchers: operations served from the user's channels, subscriptions
passed to the market-data side, and every malformed request answered with its reason."""

import random
import time

import pytest

from velmora import linkwell
from velmora.libs import korvane

from request_helpers import log_in, log_text, wait_for

# The request names the request dispatcher serves, with the operation each calls.
SERVED = {name: name for name in [
    "get_quote", "get_market_data", "get_account_ctp", "get_symbol_info", "get_position",
    "get_account", "get_symbol_trade", "get_symbol_order", "get_id_order", "get_trade_of_order",
    "get_order_risk", "get_frozen_pos", "get_frozen_margin", "get_symbols_info",
    "get_symbol_option", "get_option", "get_symbol_marginrate", "get_symbol_commission",
    "get_trade_commission", "get_option_marginrate", "get_option_magin", "get_option_commission",
    "get_comb_position", "spread_price", "insert_comb_action", "qry_comb_leg",
    "qry_symbol_comb_uncomb", "get_comb_action_pos"]}
SERVED["_get_trading_day"] = "_GetTradingDay"
NOT_BUILT = sorted(n for n, op in SERVED.items() if not hasattr(korvane.TraderApi, op))


@pytest.fixture
def chans():
    return {"ans_queue": linkwell.ThreadChan(), "ans_order_queue": linkwell.ThreadChan(),
            "sub": linkwell.ThreadChan()}


@pytest.fixture
def api(session, chans):
    notify = {"ans_queue": chans["ans_queue"], "ans_order_queue": chans["ans_order_queue"]}
    return log_in(session(Notify=notify, Subscribequeue=chans["sub"]))


def ask(api, chans, item, channel="ans_queue"):
    (api._Reqqueue if channel == "ans_queue" else api._Orderqueue).put(item)
    return chans[channel].get(timeout=2.0)


def test_the_table_has_twenty_nine_names():
    assert len(SERVED) == 29


def test_trading_day_is_answered_under_the_request_id(api, chans):
    day = api._GetTradingDay()
    assert day
    assert ask(api, chans, {"reqfuncname": "_get_trading_day", "ReqID": ("a", 1)}) == {
        ("a", 1): day, "return": True}


def test_request_taken_before_login_is_served_after_it(api, chans):
    api._is_login = False
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 1})
    time.sleep(0.05)
    assert chans["ans_queue"].empty()
    api._is_login = True
    assert chans["ans_queue"].get(timeout=2.0)[1] == api._GetTradingDay()


@pytest.mark.parametrize("name", NOT_BUILT or ["none"])
def test_operation_not_built_is_answered_with_a_clear_text(api, chans, name):
    if name == "none":
        pytest.skip("every operation is built")
    answer = ask(api, chans, {"reqfuncname": name, "ReqID": 3})
    assert set(answer) == {3, "return"}
    assert f" -请求未执行:此版本尚未提供该功能:{name},参数:" in answer[3]


@pytest.mark.parametrize("name", sorted(set(SERVED) - set(NOT_BUILT)))
def test_every_operation_of_the_session_is_served(api, chans, name):
    # The dispatcher serves what the session's methods offer: no built name is answered as one
    # this version lacks, whatever else the request's keys make of it.
    answer = ask(api, chans, {"reqfuncname": name, "ReqID": 4})
    assert set(answer) == {4, "return"}
    assert not (isinstance(answer[4], str) and "此版本尚未提供该功能" in answer[4])


@pytest.mark.parametrize("item, key, reason", [
    ({"reqfuncname": "get_everything", "ReqID": 1}, 1, "未知的请求名称'get_everything'"),
    ({"reqfuncname": "Get_Account", "ReqID": 1}, 1, "未知的请求名称'Get_Account'"),
    ({"reqfuncname": 5, "ReqID": 1}, 1, "未知的请求名称5"),
    ({"ReqID": 2}, 2, "请求缺少reqfuncname"),
    ({"reqfuncname": "_get_trading_day"}, None, "请求缺少ReqID"),
    # An id the answer cannot be told by: refused before it runs, under None.
    ({"reqfuncname": "_get_trading_day", "ReqID": [1]}, None, "ReqID不能作为应答的键"),
    ({"reqfuncname": "_get_trading_day", "ReqID": "return"}, None, "ReqID不能作为应答的键"),
    ("get_account", None, "请求不是字典"),
    (42, None, "请求不是字典"),
])
def test_malformed_requests_are_answered_with_the_logged_reason(api, chans, item, key, reason):
    answer = ask(api, chans, item)
    assert set(answer) == {key, "return"} and answer["return"] is True
    if reason:
        assert answer[key].endswith("\n") and f" -请求未执行:{reason},参数:" in answer[key]
        assert answer[key] in log_text(api)
    assert api.reqoperation.is_alive()


def test_missing_parameter_is_answered(api, chans):
    name = "get_symbol_trade"
    answer = ask(api, chans, {"reqfuncname": name, "ReqID": 9})
    assert "KeyError: 'InstrumentID'" in answer[9] or "此版本尚未提供该功能" in answer[9]


def test_subscribe_and_unsubscribe(api, chans):
    sub = chans["sub"]
    api._Quote = {"a": {"InstrumentID": "a"}, "b": {"InstrumentID": "b"}}
    api._Position = {"b": {"InstrumentID": "b"}}
    api._DepthMarketData = {"a": {"InstrumentID": "a"}}
    api._Reqqueue.put({"UnSubscribe": ["a", "b", "c", "a"], "ReqID": 1})
    assert sub.get(timeout=2.0) == {"UnSubscribe": ["a", "a"]}
    assert wait_for(lambda: api._UnsubQuote == {"a"} or api._UnsubQuote == ["a"])
    assert list(api._Quote) == ["b"] and api._DepthMarketData == {}
    # Only held or unquoted instruments: nothing is passed on.
    api._Reqqueue.put({"UnSubscribe": ["b", "c"]})
    request = {"Subscribe": ["a", "x"], "ReqID": 2, "other": 1}
    api._Reqqueue.put(request)
    assert sub.get(timeout=2.0) == request
    assert wait_for(lambda: len(api._UnsubQuote) == 0)
    assert ask(api, chans, {"reqfuncname": "_get_trading_day", "ReqID": 3})[3]
    assert chans["ans_queue"].empty() and sub.empty()  # subscriptions are never answered


def test_subscriptions_change_nothing_without_a_market_data_channel(session, chans):
    api = log_in(session(Notify={"ans_queue": chans["ans_queue"]}))
    api._Quote = {"a": {"InstrumentID": "a"}}
    api._Reqqueue.put({"UnSubscribe": ["a"]})
    assert ask(api, chans, {"reqfuncname": "_get_trading_day", "ReqID": 1})[1]
    assert list(api._Quote) == ["a"] and len(api._UnsubQuote) == 0


def fuzz_item(rnd):
    names = list(SERVED) + ["", "get_everything", None, 3, "insert_order", "GET_QUOTE"]
    values = [None, 0, -1, 2.5, "", "rb2601", "1_2_3", [], ["a", 1], {}, {"x": 1}, True,
              float("nan"), 10**30, b"bytes", ("t",)]
    if rnd.random() < 0.05:
        return rnd.choice(values)
    item = {}
    if rnd.random() < 0.9:
        item["reqfuncname"] = rnd.choice(names)
    if rnd.random() < 0.9:
        item["ReqID"] = rnd.choice([rnd.randrange(10**6), "id", (1, 2), None, [1], 1.5])
    for key in rnd.sample(["InstrumentID", "to_dicts", "_ctp", "order_id", "OrderStatus",
                           "CombOffsetFlag", "Direction", "OrderMemo", "leg1", "leg2", "block",
                           "ExchangeID", "TradeID", "underlying_price", "group_option"],
                          rnd.randrange(6)):
        item[key] = rnd.choice(values)
    return item


def test_a_thousand_fuzzed_requests_are_all_answered(api, chans):
    rnd = random.Random(20261212)
    items = [fuzz_item(rnd) for _ in range(1000)]
    for item in items:
        api._Reqqueue.put(item)
    answers = [chans["ans_queue"].get(timeout=5.0) for _ in items]
    assert all(a["return"] is True and len(a) == 2 for a in answers)
    assert chans["ans_queue"].empty()
    assert api.reqoperation.is_alive()
    assert ask(api, chans, {"reqfuncname": "_get_trading_day", "ReqID": "last"}) == {
        "last": api._GetTradingDay(), "return": True}


@pytest.mark.parametrize("item, key, reason", [
    ({"reqfuncname": "get_quote", "ReqID": 1}, 1, "未知的请求名称'get_quote'"),
    ({"ReqID": 2}, 2, "请求缺少reqfuncname"),
    ([1], None, "请求不是字典"),
])
def test_order_dispatcher_answers_what_it_cannot_serve(api, chans, item, key, reason):
    answer = ask(api, chans, item, "ans_order_queue")
    assert set(answer) == {key, "return"} and f" -请求未执行:{reason},参数:" in answer[key]
    assert api.orderoperation.is_alive()


def test_order_answer_without_its_channel_is_logged_once(session, chans):
    api = log_in(session(Notify={"ans_queue": chans["ans_queue"]}))
    for i in range(3):
        api._Orderqueue.put({"reqfuncname": "nothing", "ReqID": i})
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 1})
    assert chans["ans_queue"].get(timeout=2.0)[1]
    assert wait_for(lambda: log_text(api).count("请求未执行") == 3)
    assert log_text(api).count("Notify中没有ans_order_queue") == 1
    assert api.orderoperation.is_alive()


def test_whole_start_up_through_the_engine_then_a_request_is_served(session, chans):
    # No stand-in here: start-up loading answers every query the engine sends.
    api = session(relay=False, Notify={"ans_queue": chans["ans_queue"]})
    assert chans["ans_queue"].get(timeout=10.0) is True  # start-up complete
    assert api._is_login is True
    # The funds answer completes start-up; its request leaves the road right after.
    assert wait_for(lambda: all(r.get("on_road") is False for r in api._ReqID.values()))
    assert [r["reqfuncname"] for r in api._ReqID.values()][:3] == [
        "ReqAuthenticate", "ReqUserLogin", "ReqSettlementInfoConfirm"]
    assert ask(api, chans, {"reqfuncname": "_get_trading_day", "ReqID": 1}) == {
        1: api._GetTradingDay(), "return": True}
