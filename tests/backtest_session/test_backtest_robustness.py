"""A backtest always ends and writes its report: a failing engine call, a stray item on its quote
channel, a request channel or quote channel whose take fails, user channels whose put raises, and
a balance that is no number; and a finished backtest, once ended, lets go of itself."""

import fcntl
import os
import queue
import subprocess
import sys
import time
from datetime import timedelta

import pytest

from session_kit import T0, Engine, log_text, order, row
from velmora import linkwell
from velmora.backtest import end_backtest
from velmora.libs import korvane


class Unsettable(Engine):
    @property
    def data_dfs(self):
        return []

    @data_dfs.setter
    def data_dfs(self, value):
        if value == []:
            raise AttributeError("data_dfs is read-only here")


class EndFails(Engine):
    def push_draw_data(self, *args, **kwargs):
        if args == (None, None, None, None):
            raise RuntimeError("no chart today")
        super().push_draw_data(*args, **kwargs)


class NoDrawLine(Engine):
    @property
    def draw_line(self):
        raise RuntimeError("draw_line broken")

    @draw_line.setter
    def draw_line(self, value):
        pass


ENGINE_FAULTS = {
    "metrics raise": (Engine, dict(metrics=RuntimeError("no metrics today")),
                      "calculate_risk_metrics失败:RuntimeError: no metrics today"),
    "metrics no mapping": (Engine, dict(metrics=[1, 2]),
                           "calculate_risk_metrics失败:TypeError: expected a mapping, got [1, 2]"),
    "end of chart raises": (EndFails, {}, "push_draw_data失败:RuntimeError: no chart today"),
    "data_dfs unsettable": (Unsettable, {}, "data_dfs失败:AttributeError: data_dfs is read-only"),
    "draw_line raises": (NoDrawLine, {}, "draw_line无法读取,按不画图处理:RuntimeError: draw_line broken"),
}


@pytest.mark.parametrize("cls, kw, logged", ENGINE_FAULTS.values(), ids=ENGINE_FAULTS.keys())
def test_a_failing_engine_call_is_logged_and_the_report_still_written(run, tmp_path, capsys,
                                                                        cls, kw, logged):
    times = [T0 + timedelta(minutes=i) for i in range(2)]
    engine = cls([[row("rb2610", t, 3500.0 + i) for i, t in enumerate(times)]], **kw)
    r = run(engine)
    answers = []
    r.quotes(lambda q: answers.append(r.request("insert_order", **order(q, "Buy", "Open"))))
    assert all(isinstance(a, dict) for a in answers) and len(answers) == 2
    log = log_text(tmp_path)
    assert log.count(logged) == 1 and "回测线程出错" not in log
    assert (tmp_path / "backtest_result.csv").read_text().count(",rb2610,Buy,Open,") == 2
    assert "回测结果" in capsys.readouterr().out
    assert [c[0] for c in engine.calls].count("finish_backtest") == 1


def test_a_stray_item_on_the_quote_channel_is_skipped(run, tmp_path):
    times = [T0 + timedelta(minutes=i) for i in range(2)]
    engine = Engine([[row("rb2610", t, 3500.0 + i) for i, t in enumerate(times)]])
    r = run(engine)
    r.own.put(None)
    r.own.put("stray")
    assert [q["LastPrice"] for q in r.quotes()] == [3500.0, 3501.0]
    assert log_text(tmp_path).count("回测行情无法读取,已跳过") == 2
    assert (tmp_path / "backtest_result.csv").exists()


def flaky(base, failures, text):
    """A channel class on base whose get fails `failures` times with OSError(text)."""

    class Flaky(base):
        def __init__(self):
            super().__init__()
            self.failures = failures

        def get(self, *args, **kwargs):
            if self.failures:
                self.failures -= 1
                raise OSError(text)
            return super().get(*args, **kwargs)

    return Flaky


# A request channel whose get fails once.
FlakyChannel = flaky(linkwell.ThreadChan, 1, "channel broken")
# The session's own quote channel, not one of ours, whose get fails twice.
FlakyQuotes = flaky(queue.Queue, 2, "quotes broken")


def test_a_failing_take_is_logged_and_the_dispatcher_serves_on(run, tmp_path, settings):
    settings(user_get_retry=0.001)
    times = [T0 + timedelta(minutes=i) for i in range(2)]
    r = run(Engine([[row("rb2610", t, 3500.0 + i) for i, t in enumerate(times)]]),
            req=FlakyChannel())
    answers = []
    r.quotes(lambda q: answers.append(r.request("insert_order", **order(q, "Buy", "Open"))))
    assert all(isinstance(a, dict) for a in answers) and len(answers) == 2
    assert log_text(tmp_path).count(" -用户通道Reqqueue读取出错,稍后重读:OSError: channel broken") == 1
    assert r.api.reqoperation.is_alive()


def test_a_failing_take_of_the_sessions_quote_channel_is_logged_and_read_again(tmp_path,
                                                                               settings, quick):
    settings(user_get_retry=0.001)
    rows = [row("rb2610", T0 + timedelta(minutes=i), 3500.0 + i) for i in range(50)]
    engine = Engine([rows], result_file=str(tmp_path))
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    api = korvane.TraderBackTestApi("", "", "", engine, Reqqueue=linkwell.ThreadChan(),
                                    Notify=notify, quote_queue=FlakyQuotes(),
                                    flowfile=str(tmp_path), s="bt")
    seen = []
    while "backtestfinished" not in (m := notify["quote_queue"].get(timeout=5)):
        seen.append(m["quote"]["LastPrice"])
    assert seen == [3500.0 + i for i in range(50)]
    assert (tmp_path / "backtest_result.csv").exists()
    assert log_text(tmp_path).count(" -用户通道_quote_queue读取出错,稍后重读:OSError: quotes broken") == 1
    assert end_backtest(api)


class Refusing:
    """A user channel whose put raises."""

    def put(self, item):
        raise RuntimeError("channel closed")


@pytest.mark.parametrize("broken", ["ans_queue", "rtn_queue"])
def test_a_user_channel_that_refuses_is_logged_and_construction_goes_on(tmp_path, quick,
                                                                        broken):
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    notify[broken] = Refusing()
    own = linkwell.ThreadChan()
    engine = Engine([[row("rb2610", T0, 3500.0)]], result_file=str(tmp_path))
    api = korvane.TraderBackTestApi("", "", "", engine, Notify=notify, quote_queue=own,
                                    flowfile=str(tmp_path), s="bt")
    try:
        assert api._is_login is True and api.newquote.is_alive()
        assert "结果无法送达用户通道:RuntimeError: channel closed" in log_text(tmp_path)
        m = notify["quote_queue"].get(timeout=5)
        assert m["quote"]["LastPrice"] == 3500.0
        assert "backtestfinished" in notify["quote_queue"].get(timeout=5)
    finally:
        own.put("exception")
        for name in ("_sendReqQryqueue", "_sendOnRspqueue", "_save_data_queue"):
            getattr(api, name).put("exception")
        for worker in ("sendreqqry", "sendrsp", "savedata", "newquote"):
            getattr(api, worker).join(5)


def test_a_text_balance_is_a_type_error_naming_balance(tmp_path):
    engine = Engine([], balance="100000", result_file=str(tmp_path))
    with pytest.raises(TypeError, match="'balance'"):
        korvane.TraderBackTestApi("", "", "", engine, flowfile=str(tmp_path), s="bt")


def test_an_ended_backtest_lets_go_of_itself(tmp_path, quick):
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    requests = linkwell.ThreadChan()
    engine = Engine([[row("rb2610", T0, 3500.0)]], result_file=str(tmp_path))
    api = korvane.TraderBackTestApi("", "", "", engine, Reqqueue=requests, Notify=notify,
                                    quote_queue=linkwell.ThreadChan(), flowfile=str(tmp_path),
                                    s="bt")
    while "backtestfinished" not in notify["quote_queue"].get(timeout=5):
        pass
    workers = [api.sendreqqry, api.sendrsp, api.newquote, api.testquote, api.reqoperation,
               api.savedata]
    assert end_backtest(api, timeout=5) is True
    assert not any(w.is_alive() for w in workers)
    lock = open(f"{api._logfile}/order.csv.lock")
    del api
    # Gone with its last reference: its order file is free for the next backtest.
    deadline = time.monotonic() + 5
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except BlockingIOError:
            assert time.monotonic() < deadline, "the session was kept"
            time.sleep(0.005)
    lock.close()
    assert requests.qsize() == 0  # its stop item was taken by its dispatcher


MANY_FILLS = """
import pathlib, sys
from datetime import timedelta
sys.path.insert(0, sys.argv[2])
from session_kit import T0, Engine, Run, order, row

folder = pathlib.Path(sys.argv[1])
rows = [row("rb2610", T0 + timedelta(seconds=i), 3500.0 + i % 200) for i in range(6000)]
r = Run(Engine([rows], balance=1e9, result_file=str(folder)), folder)
seen = []

def every_other(quote):
    seen.append(quote)
    if len(seen) % 2:
        r.request("insert_order", **order(quote, "Buy", "Open"))
    r.events()

r.quotes(every_other)
print("fills", len(r.api._OrderDict))
"""


def test_the_process_ends_after_thousands_of_fills_without_a_leak(tmp_path):
    # The script ends without ending its backtest: the exit does, its save thread included. The
    # child's bound is a safety net far above its time on a busy machine.
    run = subprocess.run([sys.executable, "-c", MANY_FILLS, str(tmp_path),
                          os.path.dirname(__file__)], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert "fills 3000" in run.stdout
    assert "leaked" not in run.stderr, run.stderr
