"""The queries queued behind the one on the road: a brief front drop fails only that one and the
rest go after the next login; a front down for good fails a caller's query unsent once its
time-out passes, while the session's own waits for the login; a send that finds the front lost
holds the queries once per loss; a Release ends the session's own quietly and tells a user's
caller that the session was released."""

import re
import threading
import time

import pytest

from velmora import linkwell

from live_session import (awaiting_answer, in_threads, log_text, shortened, started_sessions,
                          wait_for)


@pytest.fixture(autouse=True)
def quick_start_up():
    yield from shortened(dict(flow_control_window=0.01))


@pytest.fixture
def start(tmp_path, front):
    yield from started_sessions(tmp_path, front, Notify=lambda: {"ans_queue": linkwell.ThreadChan()})


def on_road(api):
    last = api._nRequestID_req
    return last[-1] if last and api._ReqID[last[-1]].get("on_road") else None


def test_a_brief_front_drop_fails_only_the_query_on_the_road(start, exchange, capsys):
    api = start()
    exchange.withhold_answer("ReqQryTradingAccount")
    results = {}

    def ask(caller):
        results[caller] = api.get_account_ctp({})

    first = threading.Thread(target=ask, args=("road",))
    first.start()
    # The caller's own query on the road (the start-up's last one may still be marked there).
    assert wait_for(lambda: (n := on_road(api)) and api._ReqID[n].get("wait_return"))
    road = on_road(api)
    # Five callers queue their queries behind it.
    callers = [threading.Thread(target=ask, args=(k,)) for k in range(5)]
    for t in callers:
        t.start()
    assert wait_for(lambda: api._nRequestID >= road + 5, timeout=10.0)
    # The front drops and takes the session back at once.
    exchange.drop_connections(4097)
    for t in [first, *callers]:
        t.join(10.0)
    assert results["road"] is None
    assert [results[k]["AccountID"] for k in range(5)] == [api._UserID] * 5
    text = log_text(api)
    assert text.count(":执行出错,数据丢失,") == 1 and f",请求编号:{road}\n" in text
    assert "网络连接失败" not in text and "网络连接失败" not in capsys.readouterr().out


def test_release_ends_the_sessions_own_query_quietly_and_answers_a_users(start, exchange, capsys):
    ans, reqs = linkwell.ThreadChan(), linkwell.ThreadChan()
    api = start(Notify={"ans_queue": ans}, Reqqueue=reqs)
    exchange.withhold_answer("ReqQryInvestorPosition")
    # The session's own quiet query is on the road, a user's queued behind it.
    api.sendreq("ReqQryInvestorPosition", {"no_back": True, "no_log": True})
    assert wait_for(lambda: on_road(api) is not None)
    asked = api._nRequestID
    reqs.put({"reqfuncname": "get_account_ctp", "ReqID": 7})
    assert wait_for(lambda: api._nRequestID == asked + 1)
    capsys.readouterr()
    api.Release()
    answer = ans.get(timeout=5.0)
    assert list(answer) == [7, "return"], answer
    assert " -请求未执行:交易接口已释放,请求未完成,参数:" in answer[7]
    out = capsys.readouterr().out
    for line in ("执行出错", "网络连接失败", "请检查网络"):
        assert line not in out and line not in log_text(api), line


# An instrument the session knows, for its quote snapshot.
RB = dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
          VolumeMultiple=10, PriceTick=1.0)


def test_a_front_down_for_good_fails_callers_after_their_time_out_and_holds_the_sessions_own(
        start, front, exchange, short_settings):
    exchange.load_instruments([RB])
    ans, reqs = linkwell.ThreadChan(), linkwell.ThreadChan()
    api = start(Notify={"ans_queue": ans}, Reqqueue=reqs)
    # A user's query from the request channel queued behind one on the road when the front goes.
    exchange.withhold_answer("ReqQryInvestorPosition")
    api.sendreq("ReqQryInvestorPosition", busy := {})
    assert wait_for(lambda: on_road(api) == busy["nRequestID"] and awaiting_answer(api))
    # The callers from here on give up soon; the query on the road, and the start-up before it,
    # keep the time-out they went out with.
    answered = short_settings.query_answer_timeout
    short_settings.query_answer_timeout = 0.2
    asked = api._nRequestID
    reqs.put({"reqfuncname": "get_account_ctp", "ReqID": 7})
    assert wait_for(lambda: api._nRequestID == asked + 1)
    front.drop_connections(4097, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    sent = log_text(api).count(":发送成功,")
    own = {"no_back": True, "no_log": True}
    api.sendreq("ReqQryInvestorPosition", own)
    threads, got = in_threads({
        "funds": lambda: api.get_account_ctp({}),
        "snapshot": lambda: api.get_market_data({"InstrumentID": "rb2601"})})
    for t in threads:
        t.join(5.0)
        assert not t.is_alive()
    assert got == {"funds": None, "snapshot": None}
    answer = ans.get(timeout=5.0)
    assert answer[7] is None, answer
    text = log_text(api)
    assert text.count(" -查询资金账户超时或其他错误,参数:") == 2
    assert text.count(" -查询合约行情快照超时或其他错误,参数:") == 1
    # Nothing was sent into the lost front; the session's own query still waits.
    assert "网络连接失败" not in text and text.count(":发送成功,") == sent
    assert "on_road" not in api._ReqID[own["nRequestID"]]
    short_settings.query_answer_timeout = answered  # for the next start-up's queries
    front.restore()
    assert ans.get(timeout=10.0) is True
    assert wait_for(lambda: api._ReqID[own["nRequestID"]].get("on_road") is False)


def test_sends_that_find_the_front_lost_hold_the_queries_once_per_loss(start, exchange,
                                                                      short_settings):
    hold = 1.0
    short_settings.lost_front_hold = hold
    short_settings.query_answer_timeout = 30.0  # a caller's own limit stays out of the way
    exchange.load_instruments([RB])
    api = start()
    exchange.set_return_code("ReqQryDepthMarketData", -1, times=1000)
    first = api._nRequestID
    began = time.monotonic()
    threads, got = in_threads({k: lambda: api.get_market_data({"InstrumentID": "rb2601"})
                               for k in range(10)})
    # The funds, which the front answers at once, asked behind them.
    assert wait_for(lambda: api._nRequestID >= first + 10)
    funds = api.get_account_ctp({})
    waited = time.monotonic() - began
    for t in threads:
        t.join(5.0)
        assert not t.is_alive()
    assert funds["AccountID"] == api._UserID
    assert got == {k: None for k in range(10)}
    # The hold ran once: ten restarts of it would make the funds wait ten holds.
    assert hold <= waited < 4 * hold, waited
    # The hold has run out: a send that still finds the front lost fails at once. A hold taken
    # again would now be long, far past the bound, which leaves a busy machine room.
    short_settings.lost_front_hold = 10 * hold
    began = time.monotonic()
    assert api.get_market_data({"InstrumentID": "rb2601"}) is None
    assert time.monotonic() - began < 5 * hold
    # Each query was sent once.
    refused = re.findall(r":网络连接失败,nRequestID:(\d+),", log_text(api))
    assert len(refused) == 11 == len(set(refused))


def test_a_callers_query_unanswered_in_time_is_logged_as_timed_out_not_as_lost(start, exchange,
                                                                               short_settings):
    api = start()
    exchange.withhold_answer("ReqQryTradingAccount")
    short_settings.query_answer_timeout = 0.5
    kw = {}
    assert api.get_account_ctp(kw) is None
    n = kw["nRequestID"]
    text = log_text(api)
    # Its answer may still come: nothing is lost.
    assert re.search(rf"(?m)^\S+ \S+ -查询账户资金:获取响应超时,参数:\{{.*\}},请求编号:{n}\n", text)
    assert "数据丢失" not in text
    # It comes, and the next query is answered.
    exchange.release_answers("ReqQryTradingAccount")
    short_settings.query_answer_timeout = 10.0
    assert api.get_account_ctp({})["AccountID"] == api._UserID
    assert "数据丢失" not in log_text(api)
