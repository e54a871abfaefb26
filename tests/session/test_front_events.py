"""Connection and disconnection of the trading front, and the first-connection watchdog."""

import ast
import os
import re
import subprocess
import sys

import pytest

from velmora import linkwell

from live_session import SHORT, log_text, wait_for

STAMP = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?"
SEP = "\n------------------------------\n"


def test_watchdog_reports_a_front_that_never_connects(session, front, short_settings, capsys):
    short_settings.connect_watchdog = 0.2
    front.drop_connections(4097, reconnect=False)  # listens, but refuses every session
    vm = linkwell.ThreadChan()
    api = session(VMexception_queue=vm)
    assert vm.get(timeout=3.0) == "exception"
    out = ""

    def released():
        nonlocal out
        out += capsys.readouterr().out
        return "交易接口释放\n" in out

    assert wait_for(released)
    text = log_text(api)
    # Written once, as the report of the shut-down entry; printed once as well.
    assert text.count("交易连接超时") == 1
    assert re.search(rf"\n{STAMP}-{{30}}\+\n{STAMP} -交易连接超时,请检查网络\n\n{SEP}", text)
    assert out.count("交易连接超时") == 1
    assert "连接成功" not in text


def test_a_session_the_watchdog_shut_down_never_logs_in(session, exchange, short_settings,
                                                       tmp_path):
    short_settings.connect_watchdog = 0.2
    exchange.drop_connections(4097, reconnect=False)
    vm, first = linkwell.ThreadChan(), linkwell.ThreadChan()
    api = session(VMexception_queue=vm, Notify={"ans_queue": first})  # nothing raised
    assert vm.get(timeout=3.0) == "exception"
    exchange.restore()
    # A session made now logs in on that front; the one shut down gets no login and no True.
    later = linkwell.ThreadChan()
    session(Notify={"ans_queue": later}, flowfile=str(tmp_path / "later"))
    assert later.get(timeout=20.0) is True
    assert first.empty()
    assert "登录成功" not in log_text(api)


def test_watchdog_is_silent_when_the_front_connects(session):
    # The suites' watchdog is far longer than a connection takes on a busy machine too, so its
    # thread ends as the front connects. The join outlasts the watchdog: had it spoken instead,
    # its line would be in the log by then.
    api = session()
    assert api.init_queue.join(SHORT["connect_watchdog"] + 5.0)
    assert api.exception.is_alive()
    assert "超时" not in log_text(api)
    assert api._TimeFrequency.qsize() == 1  # the watchdog's token is back in the slot


def test_connection_line(session):
    api = session()
    assert wait_for(lambda: "连接成功" in log_text(api))
    line = f"{api.lat:.3f}"
    assert re.search(rf"(?m)^{STAMP} --交易地址连接成功,网络完成3次握手最低延时: {re.escape(line)}"
                     rf" ms,等待身份认证\n{SEP}", log_text(api))


@pytest.mark.parametrize("reason, text", [
    (4097, "网络读失败"), (4098, "网络写失败"), (8193, "接收心跳超时"), (8194, "发送心跳失败"),
    (8195, "收到错误报文"), (1234, "未知原因"),
])
def test_disconnect_is_logged_once_per_outage(session, reason, text):
    api = session()
    assert wait_for(lambda: "连接成功" in log_text(api))
    api._is_login = True
    for _ in range(3):
        api.OnFrontDisconnected(reason)
        assert api.Disconnected is True and api._is_login is False
    # The front's thread queues its line while a worker holds data_lock: it is written once the
    # lock is free.
    assert wait_for(lambda: "交易连接失败" in log_text(api))
    lines = re.findall(rf"(?m)^{STAMP} -交易连接失败,错误原因:(.*)\n{SEP}", log_text(api))
    assert [m[-1] for m in lines] == [f"{reason}-{text}"]


def test_reconnection_clears_the_books_and_authenticates_again(session, exchange):
    # Authentication stays unanswered: the start-up chain does not go on.
    exchange.withhold_answer("ReqAuthenticate", times=5)
    api = session()
    assert wait_for(lambda: len(api._ReqID) == 1)
    books = ["_OrderDict", "_TradeDict", "_PositionDetailDict", "_PositionCombineDetailDict",
             "_PositionDict"]
    for name in books:
        setattr(api, name, {"k": {"InstrumentID": "rb2601"}})
    api._ProductPropertyDict = {"rb2601": {"InstrumentID": "rb2601"}}
    api._ComTradeID = 5
    api.order_ComTradeID = {"1_2_3": "7"}
    api.OnFrontDisconnected(4097)
    api.OnFrontConnected()
    for name in books:
        assert getattr(api, name) == {}, name
    assert api._ComTradeID == 0 and api.order_ComTradeID == {}
    # Books hold typed records: the instrument keeps every field of its record.
    kept = api._ProductPropertyDict
    assert list(kept) == ["rb2601"] and kept["rb2601"]["InstrumentID"] == "rb2601"
    assert api.Disconnected is False and api._is_login is False
    assert api._nRequestID == 2
    assert [r["reqfuncname"] for r in api._ReqID.values()] == ["ReqAuthenticate"] * 2
    assert api._ReqID[2] == {"reqfuncname": "ReqAuthenticate", "reqfunc": "ReqQry", "product": "",
                             "nRequestID": 2, "FrontID": "vmtrd", "SessionID": "vmtrd"}
    # The next outage is logged again.
    api.OnFrontDisconnected(8193)
    assert wait_for(lambda: log_text(api).count("交易连接失败") == 2)


def test_paper_front_drop_and_reconnect(session, front, exchange):
    # Authentication stays unanswered: the start-up chain does not go on.
    exchange.withhold_answer("ReqAuthenticate", times=5)
    api = session()
    assert wait_for(lambda: "连接成功" in log_text(api))
    front.drop_connections(8194)
    assert wait_for(lambda: log_text(api).count("连接成功") == 2)
    assert "错误原因:8194-发送心跳失败" in log_text(api)
    # The flag is cleared at the end of the connection callback, after its log line.
    assert wait_for(lambda: api.Disconnected is False)
    assert wait_for(lambda: api._nRequestID == 2)


# The start-up's loads behind its order query, each with the name its lines give it.
LOADS = {"ReqQryTrade": "查询成交单", "ReqQryInvestorPosition": "查询账户持仓汇总",
         "ReqQryInvestorPositionCombineDetail": "查询账户组合持仓明细",
         "ReqQryInvestorPositionDetail": "查询账户持仓明细"}


def test_a_drop_during_the_start_up_names_each_of_its_queries_still_queued(session, exchange):
    exchange.withhold_answer("ReqQryOrder")
    api = session(Notify={"rtn_queue": linkwell.ThreadChan(), "ans_queue": linkwell.ThreadChan()})

    def asked():
        return {r.get("reqfuncname"): r for r in list(api._ReqID.values())}

    # The order query is out, its answer withheld; the loads behind it wait for the road.
    assert wait_for(lambda: asked()["ReqQryOrder"]["on_road"] and set(LOADS) <= set(asked()),
                    timeout=10.0)
    queued = {name: asked()[name]["nRequestID"] for name in LOADS}
    exchange.drop_connections(4097)
    assert api._Notify["ans_queue"].get(timeout=10.0) is True
    text = log_text(api)
    # Each queued query of the lost connection is dropped unsent, with a line; the next
    # connection's start-up asks it again, and its answer loads.
    for name, words in LOADS.items():
        assert len(re.findall(rf"(?m)^{STAMP} -{words}:所属连接已断开,请求不再发送,参数:\{{.*\}},"
                              rf"请求编号:{queued[name]}$", text)) == 1, name
    assert text.count("所属连接已断开") == len(LOADS)
    assert re.search(rf"(?m)^{STAMP} -查询委托单:执行出错,数据丢失,参数:", text)
    assert text.split("所属连接已断开")[-1].count("查询成交单成功") == 1


# The front drops after answering the authentication, while the login it queued still waits
# (here for the flow controller: one query per minute); the new connection's authentication
# queues behind that login. Run apart: a login sent on the new connection before its
# authentication is refused, and a refused login ends the process.
DROP_AFTER_AUTHENTICATION = r'''
import sys, time
from velmora import linkwell, paper
from velmora.libs import _coretest, korvane
settings = _coretest.settings
for name, value in {short!r}.items():
    setattr(settings, name, value)
settings.flow_control_window = 60.0
ex = paper.Exchange("20261212")
ex.add_account("4400", "u1", "pw")
front = ex.open_trader_front()
ans = linkwell.ThreadChan()
api = korvane.TraderApi("4400", "u1", "pw", AuthCode="code", TradeFrontAddr=[front.address],
                        Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
                        Notify={{"rtn_queue": linkwell.ThreadChan(), "ans_queue": ans}},
                        flowfile={folder!r}, _FTDmaxsize={{"Session": 100, "ReqQry": 1}})

def names():
    return [r["reqfuncname"] for r in api._ReqID.values()]

def wait_for(what, predicate):
    end = time.monotonic() + 5.0
    while not predicate():
        if time.monotonic() > end:
            raise SystemExit("never: " + what)
        time.sleep(0.005)

# The authentication has finished, so its handler has queued the login.
wait_for("login queued", lambda: names() == ["ReqAuthenticate", "ReqUserLogin"]
         and api._ReqID[1]["on_road"] is False)
front.drop_connections(4097)
wait_for("authentication queued again", lambda: len(names()) == 3)
settings.flow_control_window = 0.01
# One write per line: the session's own console lines come from its threads and a print of
# several parts can be split by them.
answer = ans.get(timeout=20.0)
sys.stdout.write(f"ans_queue: {{answer}}\nrequests: {{names()}}\n")
'''


def test_a_drop_after_the_authentication_answer_reruns_the_chain(tmp_path):
    script = DROP_AFTER_AUTHENTICATION.format(short=SHORT, folder=str(tmp_path))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "ans_queue: True\n" in done.stdout
    requests = re.search(r"requests: (\[.*\])", done.stdout).group(1)
    assert ast.literal_eval(requests)[:5] == ["ReqAuthenticate", "ReqUserLogin",
                                              "ReqAuthenticate", "ReqUserLogin",
                                              "ReqSettlementInfoConfirm"]
    text = "".join(open(os.path.join(r, f), encoding="utf-8").read()
                   for r, _, fs in os.walk(tmp_path) for f in sorted(fs) if f.endswith(".txt"))
    # The old connection's login is dropped once, never sent; the new chain logs in.
    assert len(re.findall(r"-请求账户登录:所属连接已断开,请求不再发送,参数:\{.*\},请求编号:2\n",
                          text)) == 1
    assert not re.search(r"-请求账户登录:[^\n]*nRequestID:2,", text)
    assert text.count("身份认证成功") == 2 and text.count("账户登录成功") == 1
