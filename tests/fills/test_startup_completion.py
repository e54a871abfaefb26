"""The start-up's completion: the first complete funds answer after a login completes it, whoever
asked, once that connection's loads are in; a stalled funds step is told the user and completed
by a later answer; a completion cut short by a drop gives no `True`."""

import sys
import threading

import pytest

from velmora import linkwell
from velmora.libs import thosttraderapi as tdapi

from fill_account import channels
from fill_helpers import details_match
from live_session import futex_wait, log_text, sessions, stop, wait_for


@pytest.fixture
def make(tmp_path, front):
    """make(**kw): a session on the fill account whose start-up the test follows itself."""
    make, made = sessions(tmp_path, front, Notify=channels)
    yield make
    for api in made:
        stop(api)


def on_road(api, reqfuncname):
    """The number of the request `reqfuncname` on the road, once there is one."""
    found = []

    def look():
        found[:] = [n for n, r in list(api._ReqID.items())
                    if r["reqfuncname"] == reqfuncname and r.get("on_road")]
        return found
    assert wait_for(look, timeout=10.0), f"{reqfuncname} never went out"
    return found[-1]


def refusal(msg):
    return tdapi.CThostFtdcRspInfoField(ErrorID=5, ErrorMsg=msg)


def stall_event(api):
    """The start-up's "init_error" event, once pushed; the events before it are passed over."""
    chan = api._Notify["rtn_queue"]
    while True:
        event = chan.get(timeout=10.0)
        if "init_error" in event:
            return event["init_error"]


def events_until_true(api):
    """The events pushed before `True` reached the answer channel: all of the start-up's are on
    the channel by then."""
    assert api._Notify["ans_queue"].get(timeout=10.0) is True
    chan, seen = api._Notify["rtn_queue"], []
    while not chan.empty():
        seen.append(chan.get_nowait())
    return seen


# The stall line of a start-up whose own funds query and the one sent again timed out: an answer
# of the second may still come.
TIMED_OUT = (" -初始化未完成:查询账户资金失败,获取响应超时,再次查询仍失败,"
             "若响应随后到达仍将完成初始化,否则等待重新连接后重试")


def on_road_after(api, reqfuncname, before):
    """The number of a request `reqfuncname` numbered after `before` on the road, once there is
    one."""
    found = []
    assert wait_for(lambda: found.extend(n for n, r in list(api._ReqID.items())
                                         if n > before and r["reqfuncname"] == reqfuncname and
                                         r.get("on_road")) or found, timeout=10.0)
    return found[0]


def refuse_funds(api):
    """Refuses the start-up's funds query and the one sent again: (the init_error's text, the
    stall line)."""
    n = 0
    for _ in range(2):
        n = on_road_after(api, "ReqQryTradingAccount", n)
        api.OnRspQryTradingAccount(None, refusal("资金未就绪"), n, True)
    reason = "查询账户资金失败,资金未就绪,再次查询仍失败"
    return reason, f" -初始化未完成:{reason},等待重新连接后重试"


def time_out_funds(api):
    on_road(api, "ReqQryTradingAccount")
    return "查询账户资金失败,获取响应超时,再次查询仍失败", TIMED_OUT


def callers_query(api, exchange):
    account = api.get_account_ctp({})
    assert account["Balance"] > 0


def own_late_answer(api, exchange):
    exchange.release_answers("ReqQryTradingAccount")


@pytest.mark.parametrize("stall", [refuse_funds, time_out_funds], ids=["refused", "timed out"])
@pytest.mark.parametrize("complete", [callers_query, own_late_answer],
                         ids=["a caller's query", "its own late answer"])
def test_a_stalled_funds_step_is_told_and_a_later_funds_answer_completes_the_start_up(
        make, exchange, short_settings, stall, complete):
    # Room for a busy machine: the start-up's other queries are answered at once.
    short_settings.query_answer_timeout = 2.0
    exchange.withhold_answer("ReqQryTradingAccount", 2)
    api = make()
    reason, line = stall(api)
    assert stall_event(api) == reason
    assert line in log_text(api)
    assert api._is_login is False and api._Notify["ans_queue"].empty()
    complete(api, exchange)
    # The loads are in when `True` comes: positions pushed, details as the exchange holds them.
    pushed = events_until_true(api)
    assert any("pos" in e for e in pushed) and any("account" in e for e in pushed)
    assert api._is_login
    details_match(api, exchange)
    assert wait_for(lambda: log_text(api).count("-初始化完成") == 1)


@pytest.mark.parametrize("request_name, code, reason", [
    ("ReqQryTradingAccount", -2, "查询账户资金失败,未处理请求超过许可数,再次查询仍失败"),
    ("ReqQryInvestorPositionDetail", -3,
     "查询账户持仓明细失败,表示每秒发送请求数超过许可数,再次查询仍失败"),
    ("ReqSettlementInfoConfirm", -2, "请求确认结算单失败,未处理请求超过许可数,再次发送仍失败"),
])
def test_a_start_up_step_the_api_does_not_send_is_told_as_a_refused_one(
        make, exchange, request_name, code, reason):
    api = make()
    events_until_true(api)
    # The next start-up's step is not sent, nor is it when sent again.
    exchange.set_return_code(request_name, code, 2)
    exchange.drop_connections(0x1001, reconnect=True)
    assert stall_event(api) == reason
    assert f" -初始化未完成:{reason},等待重新连接后重试" in log_text(api)
    # The start-up stays stalled until the next connection runs its own.
    assert api._is_login is False and api._Notify["ans_queue"].empty()
    assert log_text(api).count("-初始化完成") == 1
    exchange.drop_connections(0x1001, reconnect=True)
    assert any("pos" in e for e in events_until_true(api))
    details_match(api, exchange)


def test_a_callers_funds_answer_completes_no_start_up_whose_loads_are_not_in(make, exchange):
    exchange.withhold_answer("ReqQryInvestorPositionDetail", 2)
    api = make()
    n = 0
    for _ in range(2):
        n = on_road_after(api, "ReqQryInvestorPositionDetail", n)
        api.OnRspQryInvestorPositionDetail(None, refusal("持仓未就绪"), n, True)
    assert stall_event(api) == "查询持仓明细失败,持仓未就绪,再次查询仍失败"
    # The caller is answered once its answer is handled: a completion would have come by then.
    assert api.get_account_ctp({})["Balance"] > 0
    assert api._is_login is False and api._Notify["ans_queue"].empty()
    assert "-初始化完成" not in log_text(api)
    # The chain's own detail answer, that of the query sent again, still comes: its loads and funds
    # complete the start-up.
    exchange.release_answers("ReqQryInvestorPositionDetail")
    assert any("pos" in e for e in events_until_true(api))
    details_match(api, exchange)


class GatedEvents:
    """The user's event channel; once armed, the put of the next position event waits for `go`,
    stopping the answer consumer there, with no lock of the session's held."""

    def __init__(self):
        self.chan = linkwell.ThreadChan()
        self.armed, self.taken, self.go = False, threading.Event(), threading.Event()

    def put(self, item, *args, **kw):
        if self.armed and "pos" in item:
            self.armed = False
            self.taken.set()
            self.go.wait()
        self.chan.put(item)

    def __getattr__(self, name):
        return getattr(self.chan, name)


def test_a_completion_cut_short_by_a_drop_gives_no_true(make, exchange):
    events = GatedEvents()
    api = make(Notify=dict(channels(), rtn_queue=events))
    answers = api._Notify["ans_queue"]
    assert answers.get(timeout=20.0) is True
    events.armed = True
    exchange.drop_connections(0x1001, reconnect=True)
    # The second connection's start-up has taken the login and pushes its positions.
    assert events.taken.wait(20.0)
    assert api._is_login and log_text(api).count("-账户登录成功") == 2
    exchange.drop_connections(0x1001, reconnect=True)
    assert wait_for(lambda: not api._is_login)
    events.go.set()

    def third_completed():
        text = log_text(api)
        return (api._is_login and text.count("-账户登录成功") == 3 and
                "-初始化完成" in text.rsplit("-账户登录成功", 1)[1])
    # The line is written before its `True` is put: wait for both.
    assert wait_for(lambda: third_completed() and answers.qsize() >= 1, timeout=20.0)
    # One `True` for the two drops: the third login's, after its login line.
    assert answers.qsize() == 1 and answers.get_nowait() is True
    assert log_text(api).count("-初始化完成") == 2


def test_a_funds_answer_held_behind_a_hold_past_its_time_out_still_completes_the_start_up(
        make, exchange, short_settings):
    short_settings.query_answer_timeout = 1.0
    exchange.withhold_answer("ReqQryTradingAccount")
    api = make()
    on_road(api, "ReqQryTradingAccount")
    with api.data_lock:
        exchange.release_answers("ReqQryTradingAccount")
        # The answer waits for the hold; the query and the one sent again time out meanwhile.
        assert stall_event(api) == "查询账户资金失败,获取响应超时,再次查询仍失败"
        assert api._Notify["ans_queue"].empty()
    assert any("account" in e for e in events_until_true(api))
    assert wait_for(lambda: "-初始化完成" in log_text(api))
    text = log_text(api)
    # The stall line said that the late answer would still complete the start-up, and it did.
    assert text.count(TIMED_OUT) == 1 and text.index(TIMED_OUT) < text.index("-初始化完成")
    assert text.count("-初始化完成") == 1 and api._Notify["ans_queue"].empty()


def waits_for_room(thread):
    """True while a worker waits on a condition with no time-out: the answer consumer, once it
    is past its last event of a start-up, waits so only for room in a full answer channel."""
    wait = futex_wait(thread)
    return wait is not None and wait[1] & 0x7F != 0 and not wait[2]


class FullBounded:
    """A bounded answer channel that the user's own item fills: `True` waits for room."""

    def __init__(self):
        self.chan = self.given = linkwell.ThreadChan(1)

    def arm(self):
        self.chan.put("the user's")

    def holds(self, api):
        return waits_for_room(api.sendrsp)

    def let_go(self):
        assert self.chan.get(timeout=10.0) == "the user's"


class WaitingPut:
    """An answer channel of the user's own kind whose put of `True`, once armed, waits for
    `go`."""

    def __init__(self):
        self.chan, self.given = linkwell.ThreadChan(), self
        self.armed, self.taken, self.go = False, threading.Event(), threading.Event()

    def put(self, item, *args, **kw):
        if self.armed and item is True:
            self.armed = False
            self.taken.set()
            self.go.wait()
        self.chan.put(item)

    def arm(self):
        self.armed = True

    def holds(self, api):
        return self.taken.is_set()

    def let_go(self):
        self.go.set()


STEPS = {"-账户登录成功": "login", "-初始化完成": "done", "-交易连接失败": "drop"}


def steps_of(lines):
    """The login, completion and drop lines of the trading front among lines, in their order."""
    return [step for line in lines for mark, step in STEPS.items() if mark in line]


def connection_steps(api):
    """The login, completion and drop lines of the trading front, in the log's order."""
    return steps_of(log_text(api).splitlines())


@pytest.mark.parametrize("answers", [FullBounded, WaitingPut],
                         ids=["a full bounded channel", "a put that waits"])
def test_a_start_ups_line_comes_before_a_later_drop_while_its_true_waits(
        make, exchange, answers):
    answers = answers()
    api = make(Notify=dict(channels(), ans_queue=answers.given))
    assert answers.chan.get(timeout=20.0) is True
    events = api._Notify["rtn_queue"]
    while not events.empty():
        events.get_nowait()
    answers.arm()
    exchange.drop_connections(0x1001, reconnect=True)
    # The second start-up has logged in, pushed its funds, and waits to put its `True`.
    while "account" not in events.get(timeout=20.0):
        pass
    assert wait_for(lambda: api._is_login and answers.holds(api), timeout=20.0)
    exchange.drop_connections(0x1001, reconnect=True)
    assert wait_for(lambda: not api._is_login)
    answers.let_go()
    # The second login's `True`, read after its drop, then the third login's.
    assert answers.chan.get(timeout=20.0) is True
    assert answers.chan.get(timeout=20.0) is True
    assert wait_for(lambda: connection_steps(api).count("done") == 3, timeout=20.0)
    assert connection_steps(api) == ["login", "done", "drop"] * 2 + ["login", "done"]
    assert answers.chan.empty()


class SlowConsole:
    """The user's sys.stdout; once armed, its write of the start-up's " -初始化完成" waits for
    `go`."""

    def __init__(self):
        self.written = []
        self.armed, self.taken, self.go = False, threading.Event(), threading.Event()

    def write(self, text):
        if self.armed and "-初始化完成" in text:
            self.armed = False
            self.taken.set()
            self.go.wait()
        self.written.append(text)
        return len(text)

    def flush(self):
        pass


def test_a_drop_during_the_start_ups_console_write_is_handled_without_waiting_for_it(
        make, exchange, monkeypatch):
    console = SlowConsole()
    monkeypatch.setattr(sys, "stdout", console)
    api = make()
    answers = api._Notify["ans_queue"]
    assert answers.get(timeout=20.0) is True
    console.armed = True
    exchange.drop_connections(0x1001, reconnect=True)
    try:
        # The second start-up is writing its line to the console; the front drops meanwhile.
        assert console.taken.wait(20.0)
        exchange.drop_connections(0x1001, reconnect=False)
        assert wait_for(lambda: not api._is_login)
    finally:
        console.go.set()
    # The second login's `True` still comes, and its line before the drop's, on the console too.
    assert answers.get(timeout=20.0) is True
    assert wait_for(lambda: connection_steps(api) == ["login", "done", "drop"] * 2)
    assert steps_of("".join(console.written).splitlines()) == ["login", "done", "drop"] * 2
    assert answers.empty()
