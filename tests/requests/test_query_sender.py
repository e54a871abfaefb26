"""The query sender against the paper exchange: one query on the road at a time, within the
request limits, each waiting caller with its own outcome."""

import re
import threading
import time

import pytest

from velmora import linkwell
from velmora.libs import _coretest

from live_session import shortened
from request_helpers import WIDE, finished, log_in, log_text, wait_for

STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(?:\.\d{6})?"
COMB = {"InstrumentID": "SP m2601&m2605", "ExchangeID": "DCE", "Volume": 1, "Direction": "Buy",
        "CombDirection": "Comb", "HedgeFlag": "1"}


def query(api, name, kw=None, **opts):
    return _coretest.requests_query(api, name, {} if kw is None else kw, **opts)


@pytest.mark.parametrize("name, kw, outcome, rspinfo", [
    ("ReqQryTradingAccount", {}, "Success", r"(None|\{'ErrorID': 0, 'ErrorMsg': '[^']*'\})"),
    ("ReqQryOrder", {}, "Failure", r"\{'ErrorID': 1, 'ErrorMsg': '数据为空'\}"),  # empty answer
    ("ReqCombActionInsert", COMB, "Failure", r"\{'ErrorID': [1-9]\d*, 'ErrorMsg': '[^']*'\}"),
])
def test_outcome_of_answered_queries(api, name, kw, outcome, rspinfo):
    got = query(api, name, dict(kw))
    assert got["outcome"] == outcome
    n = got["nRequestID"]
    if outcome == "Success":
        assert got["result"]["AccountID"] == "u1" and got["result"]["nRequestID"] == n
    else:
        assert got["result"] is None
    assert finished(api, n)
    text = log_text(api)
    assert re.search(rf"(?m)^{STAMP} -[^:\n]+:发送成功,nRequestID:{n},参数:\{{'reqfuncname': "
                     rf"'{name}'", text)
    assert re.search(rf"-[^:\n]+:收到响应/回报,bIsLast:True,nRequestID:{n},rspinfo:{rspinfo},"
                     rf"参数:\{{'reqfuncname': '{name}'", text)


def test_labels_in_the_send_lines(api):
    for name in ("ReqQryTradingAccount", "ReqQryInvestorPosition", "ReqQryTrade"):
        query(api, name)
    labels = re.findall(r"(?m)^" + STAMP + r" -([^:\n]+):发送成功", log_text(api))
    assert labels == ["请求身份认证", "请求账户登录", "查询账户资金", "查询账户持仓汇总",
                      "查询成交单"]


def test_no_answer_in_time_fails_the_request_and_the_next_one_goes(api, exchange, short_settings,
                                                                   capsys):
    answered = short_settings.query_answer_timeout
    short_settings.query_answer_timeout = 0.1
    exchange.withhold_answer("ReqQryTrade")
    got = query(api, "ReqQryTrade", {"no_log": True})
    short_settings.query_answer_timeout = answered  # the next one is answered
    assert got["outcome"] == "Failure"
    n = got["nRequestID"]
    # Its answer may still come: the line tells the time-out, not a loss.
    line = f"查询成交单:获取响应超时,参数:"
    assert line in capsys.readouterr().out  # printed even with no_log
    assert re.search(rf"{line}\{{.*\}},请求编号:{n}\n", log_text(api))
    assert "数据丢失" not in log_text(api)
    assert f"nRequestID:{n}," not in log_text(api)  # no send or receipt line with no_log
    assert query(api, "ReqQryTradingAccount")["outcome"] == "Success"


@pytest.mark.parametrize("code, text", [(-1, "网络连接失败"), (-2, "未处理请求超过许可数"),
                                        (-3, "表示每秒发送请求数超过许可数"), (-9, "未知错误")])
@pytest.mark.parametrize("no_log", [False, True])
def test_return_codes(api, exchange, capsys, short_settings, code, text, no_log):
    # -1 holds the next queries a while for the front's report of the loss; none comes here.
    short_settings.lost_front_hold = 0.05
    exchange.set_return_code("ReqQryInvestorPosition", code)
    capsys.readouterr()
    got = query(api, "ReqQryInvestorPosition", {"no_log": no_log} if no_log else {})
    assert got["outcome"] == "Failure"
    line = f" -查询账户持仓汇总:{text},nRequestID:{got['nRequestID']},参数:"
    assert (line in capsys.readouterr().out) is not no_log
    assert (line in log_text(api)) is not no_log
    assert finished(api, got["nRequestID"])
    assert query(api, "ReqQryTradingAccount")["outcome"] == "Success"


def entries(api):
    """(kind, request number) of every send and receipt line, in log order."""
    out = []
    for m in re.finditer(r":(发送成功|收到响应/回报,bIsLast:True),nRequestID:(\d+),", log_text(api)):
        out.append(("send" if m.group(1) == "发送成功" else "answer", int(m.group(2))))
    return out


def test_one_query_on_the_road_at_a_time(api, exchange):
    exchange.delay_answer("ReqQryTradingAccount", 0.05, times=3)
    numbers = []
    for _ in range(3):
        kw = {}
        api.sendreq("ReqQryTradingAccount", kw)
        numbers.append(kw["nRequestID"])
    assert wait_for(lambda: all(finished(api, n) for n in numbers))
    mine = [e for e in entries(api) if e[1] in numbers]
    assert mine == [(k, n) for n in numbers for k in ("send", "answer")]


def send_times(api, label, code="发送成功"):
    stamps = re.findall(rf"(?m)^({STAMP}) -{label}:{code}", log_text(api))
    return [time.mktime(time.strptime(s[:19], "%Y-%m-%d %H:%M:%S")) + float("0" + s[19:])
            for s in stamps]


def test_queries_keep_within_the_query_limit(session, short_settings):
    short_settings.flow_control_window = 0.1
    limits = dict(WIDE, ReqQry=1)
    api = log_in(session(_FTDmaxsize=limits))
    for _ in range(4):
        api.sendreq("ReqQryTradingAccount", {"no_back": True})
    assert wait_for(lambda: all(finished(api, n) for n in api._ReqID))
    times = send_times(api, "查询账户资金")
    assert len(times) == 4
    gaps = [b - a for a, b in zip(times, times[1:])]
    assert min(gaps) >= 0.095, gaps


def test_fifty_callers_at_once_each_get_their_own_answer(api):
    results = [None] * 50

    def caller(i):
        kw = {"caller": i}
        results[i] = (query(api, "ReqQryTradingAccount", kw), kw)

    threads = [threading.Thread(target=caller, args=(i,)) for i in range(50)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(10.0)
    numbers = set()
    for got, kw in results:
        assert got["outcome"] == "Success"
        assert got["result"]["nRequestID"] == got["nRequestID"] == kw["nRequestID"]
        assert api._ReqID[kw["nRequestID"]]["caller"] == kw["caller"]
        numbers.add(got["nRequestID"])
    assert len(numbers) == 50


def test_a_caller_that_gave_up_never_hands_its_answer_to_the_next(api, exchange):
    exchange.withhold_answer("ReqQryTradingAccount")
    gave_up = query(api, "ReqQryTradingAccount", outcome_timeout=0.05)
    assert gave_up["outcome"] == "TimedOut"
    n = gave_up["nRequestID"]
    # Its answer arrives late: the result is dropped, the note ends the request.
    assert _coretest.requests_deliver(api, n, {"late": True}) is False
    api._RoadOne.put({"nRequestID": n, "bIsLast": True, "pRspInfo": None})
    got = query(api, "ReqQryTradingAccount")
    assert got["outcome"] == "Success" and "late" not in got["result"]
    assert got["result"]["nRequestID"] == got["nRequestID"] > n


def test_cached_rate_with_a_waiting_caller_answers_at_once(api):
    api._ProductPropertyDict = {"rb2601": {"InstrumentID": "rb2601", "OpenRatioByMoney": 0.1}}
    # A caller left to wait out either time-out would take far past the bound.
    wait = 10.0
    start = time.monotonic()
    got = query(api, "ReqQryInstrumentCommissionRate", {"InstrumentID": "rb2601"},
                outcome_timeout=wait, result_timeout=wait)
    assert got["outcome"] == "Skipped" and got["nRequestID"] == 0
    assert time.monotonic() - start < wait / 2


def on_road(api):
    last = api._nRequestID_req
    return last[-1] if last and api._ReqID[last[-1]].get("on_road") else None


def test_notes_of_other_requests_and_earlier_answers_do_not_end_the_wait(api, exchange):
    exchange.withhold_answer("ReqQryTradingAccount")
    got = {}
    t = threading.Thread(target=lambda: got.update(query(api, "ReqQryTradingAccount")))
    t.start()
    assert wait_for(lambda: on_road(api) is not None)
    n = on_road(api)
    api._RoadOne.put({"nRequestID": n - 1, "bIsLast": True, "pRspInfo": {"ErrorID": 5}})
    api._RoadOne.put({"nRequestID": n, "bIsLast": False, "pRspInfo": None})
    time.sleep(0.05)
    assert on_road(api) == n and t.is_alive()
    _coretest.requests_deliver(api, n, {"mine": n})
    api._RoadOne.put({"nRequestID": n, "bIsLast": True, "pRspInfo": {}})
    t.join(2.0)
    assert got["outcome"] == "Success" and got["result"] == {"mine": n}


def test_disconnection_fails_the_request_on_the_road_only(api, exchange, capsys):
    exchange.withhold_answer("ReqQryTradingAccount")
    got = {}
    t = threading.Thread(target=lambda: got.update(query(api, "ReqQryTradingAccount")))
    t.start()
    assert wait_for(lambda: on_road(api) is not None)
    n = on_road(api)
    # Two reports of one outage while the query waits: the first ends it, the second is stale.
    api.OnFrontDisconnected(4097)
    api.OnFrontDisconnected(4097)
    t.join(2.0)
    assert got["outcome"] == "Failure"
    assert f"查询账户资金:执行出错,数据丢失,参数:" in capsys.readouterr().out
    assert re.search(rf",请求编号:{n}\n", log_text(api))
    # The next request waits for the next login, and is not failed by the stale report.
    got = {}
    t = threading.Thread(target=lambda: got.update(query(api, "ReqQryTradingAccount")))
    t.start()
    assert wait_for(lambda: api._nRequestID == n + 1)
    t.join(0.1)
    assert t.is_alive() and on_road(api) is None
    api._is_login = True
    t.join(2.0)
    assert got["outcome"] == "Success"


def test_bare_disconnection_text_fails_the_request_on_the_road(api, exchange):
    exchange.withhold_answer("ReqQryTradingAccount")
    got = {}
    t = threading.Thread(target=lambda: got.update(query(api, "ReqQryTradingAccount")))
    t.start()
    assert wait_for(lambda: on_road(api) is not None)
    api._RoadOne.put("Disconnected")
    t.join(2.0)
    assert got["outcome"] == "Failure"


def test_a_failed_sender_lets_its_waiting_callers_go(api, exchange):
    exchange.withhold_answer("ReqQryTradingAccount")
    first, second = {}, {}
    t1 = threading.Thread(target=lambda: first.update(
        query(api, "ReqQryTradingAccount", result_timeout=0.01)))
    t1.start()
    assert wait_for(lambda: on_road(api) is not None)
    n = on_road(api)
    api._sendReqQryqueue.put(42)  # not a request: the sender fails on it
    t2 = threading.Thread(target=lambda: second.update(query(api, "ReqQryTradingAccount")))
    t2.start()
    assert wait_for(lambda: api._nRequestID == n + 1)
    api._RoadOne.put({"nRequestID": n, "bIsLast": True, "pRspInfo": None})
    t1.join(2.0)
    t2.join(2.0)
    # The caller queued behind the failure is told at once, not left waiting for ever.
    assert not t2.is_alive() and second["outcome"] == "Closed"
    # The callers are let go before the sender's thread has finished unwinding.
    assert api.sendreqqry.join(2.0)


def test_login_answer_starts_the_spinner(session, capsys):
    api = session()
    assert wait_for(lambda: finished(api, 1))
    kw = {}
    api.sendreq("ReqUserLogin", kw)
    assert wait_for(lambda: finished(api, kw["nRequestID"]))
    assert "\r初始化中-/ / / / / /     " in capsys.readouterr().out
    _coretest.requests_progress_off(api)
    api._is_login = True
    api.sendreq("ReqQryTradingAccount", kw := {})
    assert wait_for(lambda: finished(api, kw["nRequestID"]))
    assert "初始化中" not in capsys.readouterr().out


REFUSAL = r'''
import os, sys, time
sys.path[:0] = {helpers!r}
from velmora import linkwell, paper
from velmora.libs import _coretest, korvane
from request_helpers import finished, relayed, wait_for
_coretest.settings.login_poll = 0.01
ex = paper.Exchange("20261212")
ex.add_account("4400", "u1", "pw")
if {refuse!r} == "authentication":
    ex.refuse_authentication()
else:
    ex.refuse_login()
front = ex.open_trader_front()
api, _ = relayed(ex, lambda: korvane.TraderApi(
    "4400", "u1", "pw", AuthCode="code", TradeFrontAddr=[front.address],
    Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(), flowfile={folder!r}))
wait_for(lambda: finished(api, 1))
api.sendreq("ReqUserLogin", {{}})
time.sleep(3)
print("still running")
'''


@pytest.mark.parametrize("refuse, label", [("authentication", "请求身份认证"),
                                           ("login", "请求账户登录")])
def test_refused_authentication_or_login_ends_the_process(tmp_path, refuse, label):
    import os
    import subprocess
    import sys
    here = os.path.dirname(os.path.abspath(__file__))
    script = REFUSAL.format(helpers=[here, os.path.dirname(here)], refuse=refuse,
                            folder=str(tmp_path))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=30)
    # An import that fails also exits with 1: the refusal exits without a word on stderr.
    assert (done.returncode, done.stderr) == (1, ""), done.stdout + done.stderr
    assert "still running" not in done.stdout
    logs = [os.path.join(r, f) for r, _, fs in os.walk(tmp_path) for f in fs if f.endswith(".txt")]
    text = "".join(open(p, encoding="utf-8").read() for p in logs)
    assert re.search(rf"-{label}:收到响应/回报,bIsLast:True,nRequestID:\d,rspinfo:\{{'ErrorID': "
                     r"[1-9]", text)


@pytest.mark.parametrize("fault, counted", [("return code", False), ("no answer", True)])
def test_flow_controller_counts_requests_that_went_out_only(session, exchange, short_settings,
                                                           fault, counted):
    # Long enough that a query sent at once is told from one sent a window later on a busy
    # machine too.
    window = 2.0
    short_settings.flow_control_window = window
    api = log_in(session(_FTDmaxsize=dict(WIDE, ReqQry=1)))
    time.sleep(window)  # the login's send has left the window
    if fault == "return code":
        exchange.set_return_code("ReqQryInvestorPosition", -2)
    else:
        exchange.withhold_answer("ReqQryInvestorPosition")
    answered = short_settings.query_answer_timeout
    short_settings.query_answer_timeout = 0.05
    assert query(api, "ReqQryInvestorPosition")["outcome"] == "Failure"
    short_settings.query_answer_timeout = answered
    assert query(api, "ReqQryTradingAccount")["outcome"] == "Success"
    # A failed send leaves no trace, so the next query goes at once; a query that went out and
    # got no answer counts, so the next one waits for the window.
    first = send_times(api, "查询账户持仓汇总", "")[0]
    (second,) = send_times(api, "查询账户资金")
    assert (second - first >= window * 0.95) is counted, second - first


def test_the_start_up_chain_is_queued_ahead_of_waiting_queries(held):
    for _ in range(3):
        held.sendreq("ReqQryTradingAccount", {})
    held.OnFrontConnected()  # a new connection: its chain begins with the authentication
    held.sendreq("ReqQryTrade", {})
    held.OnFrontConnected()
    names = []
    while not held._sendReqQryqueue.empty():
        names.append(held._sendReqQryqueue.get(timeout=1.0)[0])
    # The chains keep their own order; the queries keep theirs behind them.
    assert names == ["ReqAuthenticate"] * 2 + ["ReqQryTradingAccount"] * 3 + ["ReqQryTrade"]


def test_a_new_connection_logs_in_before_the_queries_queued_meanwhile(session, exchange,
                                                                      short_settings):
    short_settings.flow_control_window = 0.01  # the front's own limits apply after each login
    ans = linkwell.ThreadChan()
    api = session(relay=False, Notify={"ans_queue": ans})
    assert ans.get(timeout=10.0) is True
    # One query on the road whose answer never comes keeps the sender busy while more queue up.
    exchange.withhold_answer("ReqQryBrokerTradingParams")
    busy = {}
    api.sendreq("ReqQryBrokerTradingParams", busy)
    assert wait_for(lambda: api._ReqID[busy["nRequestID"]].get("on_road"))
    queued = [{} for _ in range(5)]
    for kw in queued:
        api.sendreq("ReqQryBrokerTradingParams", kw)
    api.OnFrontConnected()
    api._RoadOne.put({"nRequestID": busy["nRequestID"], "bIsLast": True, "pRspInfo": None})
    assert ans.get(timeout=10.0) is True  # logged in again
    assert wait_for(lambda: all(finished(api, kw["nRequestID"]) for kw in queued))
    sent = [int(n) for n in re.findall(r"(?m)^" + STAMP + r" -[^:\n]+:发送成功,nRequestID:(\d+),",
                                       log_text(api))]
    first = queued[0]["nRequestID"]
    chain = [n for n, r in api._ReqID.items() if n > busy["nRequestID"] and r["reqfuncname"] in
             ("ReqAuthenticate", "ReqUserLogin", "ReqSettlementInfoConfirm")]
    assert len(chain) == 3
    assert all(sent.index(n) < sent.index(first) for n in chain)
    assert sent.index(first) < sent.index(queued[-1]["nRequestID"])


def test_a_waiting_caller_goes_behind_the_queries_queued_before_it(api, exchange):
    # The caller's first query is on the road when another thread queues one; the caller's next
    # query, asked the moment the first is answered, is sent after the queued one.
    exchange.delay_answer("ReqQryTradingAccount", 0.05)
    queued = {}

    def queue_one():
        assert wait_for(lambda: on_road(api) is not None)
        api.sendreq("ReqQryTrade", queued)

    t = threading.Thread(target=queue_one)
    t.start()
    first = query(api, "ReqQryTradingAccount")
    second = query(api, "ReqQryInvestorPosition")
    t.join(2.0)
    assert first["outcome"] == "Success" and finished(api, queued["nRequestID"])
    numbers = [first["nRequestID"], queued["nRequestID"], second["nRequestID"]]
    mine = [e for e in entries(api) if e[1] in numbers]
    assert mine == [(k, n) for n in numbers for k in ("send", "answer")]


def test_waiting_callers_and_queued_queries_never_share_the_road(api, exchange):
    # Callers that send their own queries while the road is free, queries queued behind them and
    # answers slow enough to overlap: every send is followed by its own answer before the next.
    exchange.delay_answer("ReqQryTradingAccount", 0.01, times=10)
    results = []

    def caller():
        for _ in range(5):
            results.append(query(api, "ReqQryTradingAccount")["outcome"])

    threads = [threading.Thread(target=caller) for _ in range(4)]
    for t in threads:
        t.start()
    queued = []
    for _ in range(10):
        kw = {}
        api.sendreq("ReqQryInvestorPosition", kw)
        queued.append(kw)
        time.sleep(0.002)
    for t in threads:
        t.join(10.0)
    assert results == ["Success"] * 20
    assert wait_for(lambda: all(finished(api, kw["nRequestID"]) for kw in queued))
    sent = [e for e in entries(api) if e[1] > 2]  # past the authentication and the login
    assert len(sent) == 60
    assert sent == [(k, n) for _, n in sent[::2] for k in ("send", "answer")]


@pytest.fixture
def few_kept():
    yield from shortened(dict(requests_kept=3))


def test_the_registry_keeps_the_pending_requests_and_the_latest_finished(api, exchange, few_kept):
    before = sorted(api._ReqID)
    exchange.withhold_answer("ReqQryTrade")
    numbers = []
    for name in ["ReqQryTrade"] + ["ReqQryTradingAccount"] * 5:
        kw = {"no_back": True}
        api.sendreq(name, kw)
        numbers.append(kw["nRequestID"])
    # On the road or queued behind it: every one is kept, as are the finished ones still among
    # the latest.
    assert wait_for(lambda: api._ReqID.get(numbers[0], {}).get("on_road"))
    assert sorted(api._ReqID) == before[-3:] + numbers
    exchange.release_answers("ReqQryTrade")
    assert wait_for(lambda: sorted(api._ReqID) == numbers[-3:])


def queued(api):
    """(name, InstrumentID) of each query on the sender's channel, taken off it."""
    out = []
    while not api._sendReqQryqueue.empty():
        name, _, _, kw = api._sendReqQryqueue.get(timeout=1.0)
        out.append((name, kw.get("InstrumentID")))
    return out


def test_a_quiet_query_asked_again_while_it_waits_on_the_queue_is_asked_once(held):
    quiet = {"no_back": True, "no_log": True}
    for _ in range(3):
        held.sendreq("ReqQryTradingAccount", dict(quiet))
        held.sendreq("ReqQryInvestorPosition", dict(quiet, InstrumentID="rb2601"))
    held.sendreq("ReqQryInvestorPosition", dict(quiet, InstrumentID="m2605"))  # another question
    held.sendreq("ReqQryTradingAccount", {"no_back": True})  # it logs: not the session's own
    assert queued(held) == [("ReqQryTradingAccount", None), ("ReqQryInvestorPosition", "rb2601"),
                            ("ReqQryInvestorPosition", "m2605"), ("ReqQryTradingAccount", None)]
    # Off the queue, the question is asked again: the account may have moved on since.
    held.sendreq("ReqQryTradingAccount", dict(quiet))
    assert queued(held) == [("ReqQryTradingAccount", None)]


def test_a_quiet_query_waiting_for_the_query_limit_answers_for_the_same_asked_meanwhile(
        session, short_settings):
    # The window must stay closed while the test asks again, however busy the machine.
    window = 2.0
    short_settings.flow_control_window = window
    api = log_in(session(_FTDmaxsize=dict(WIDE, ReqQry=1)))
    quiet = {"no_back": True, "no_log": True}
    api.sendreq("ReqQryTradingAccount", first := dict(quiet))
    assert wait_for(lambda: finished(api, first["nRequestID"]))
    # The next one is off the queue, waiting for the window to let it go.
    api.sendreq("ReqQryTradingAccount", dict(quiet))
    assert wait_for(lambda: api._sendReqQryqueue.empty())
    for _ in range(3):
        api.sendreq("ReqQryTradingAccount", dict(quiet))
    assert api._nRequestID == first["nRequestID"] + 1
    assert wait_for(lambda: finished(api, first["nRequestID"] + 1), timeout=2 * window + 5.0)
