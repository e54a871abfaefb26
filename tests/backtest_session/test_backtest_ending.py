"""Ending a backtest before its end marker, as a strategy that fails or stops early does in
`finally:`: the replay stops, the report of what was booked is written, the end marker comes,
every worker ends (a request reader whose get keeps raising too), an order afterwards is
refused, and a hundred such backtests leave no thread or file behind."""

import gc
import os
import threading
import time
from datetime import timedelta

import pytest

from session_kit import T0, Engine, order, row
from velmora import linkwell
from velmora.backtest import end_backtest
from velmora.libs import korvane

QUOTES = 20


class Broken(linkwell.ThreadChan):
    """A request channel whose get always raises."""

    def get(self, *args, **kwargs):
        raise OSError("channel broken")


def engine(folder):
    rows = [row("rb2610", T0 + timedelta(minutes=i), 3500.0 + i) for i in range(QUOTES)]
    return Engine([rows], result_file=str(folder))


def before_the_first_quote(requests, quotes, answers):
    # The first quote reaches the strategy, which never takes it.
    deadline = time.monotonic() + 5
    while quotes.qsize() == 0:
        assert time.monotonic() < deadline
        time.sleep(0.001)


def after_three_quotes(requests, quotes, answers):
    seen = []
    for i in range(3):
        q = quotes.get(timeout=5)["quote"]
        seen.append(q["LastPrice"])
        if i == 0 and not isinstance(requests, Broken):  # nothing would serve it
            requests.put(dict(reqfuncname="insert_order", ReqID=1, **order(q, "Buy", "Open")))
            assert isinstance(answers.get(timeout=5)[1], dict)
    return seen


def failing_after_three(requests, quotes, answers):
    seen = after_three_quotes(requests, quotes, answers)
    raise RuntimeError(f"strategy failed after {seen}")


STRATEGIES = {
    "ends before its first quote": (before_the_first_quote, linkwell.ThreadChan),
    "fails after 3 of 20 quotes": (failing_after_three, linkwell.ThreadChan),
    "request channel keeps raising": (after_three_quotes, Broken),
}


def backtest(folder, strategy, channel):
    """Runs strategy(requests, quotes, answers) and ends the backtest in finally:; the session,
    its channels and what end_backtest returned."""
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    requests = channel()
    api = korvane.TraderBackTestApi("", "", "", engine(folder), Reqqueue=requests, Notify=notify,
                                    quote_queue=linkwell.ThreadChan(), flowfile=str(folder),
                                    s="bt")
    assert notify["ans_queue"].get(timeout=5) is True
    ended = None
    try:
        strategy(requests, notify["quote_queue"], notify["ans_queue"])
    except RuntimeError:
        pass
    finally:
        ended = end_backtest(api)
    return api, notify, ended


@pytest.fixture
def short(settings, quick):
    settings(user_get_retry=0.005)


@pytest.mark.parametrize("strategy, channel", STRATEGIES.values(), ids=STRATEGIES.keys())
def test_an_early_end_writes_the_report_and_ends_every_worker(tmp_path, short, strategy,
                                                               channel):
    api, notify, ended = backtest(tmp_path, strategy, channel)
    assert ended is True
    workers = [api.sendreqqry, api.sendrsp, api.newquote, api.testquote, api.reqoperation,
               api.savedata]
    assert not any(w.is_alive() for w in workers)
    # The report of what was booked, as at the end of the data.
    calls = [c[0] for c in api.backtest.calls]
    assert (tmp_path / "backtest_result.csv").exists()
    assert "calculate_risk_metrics" in calls and "finish_backtest" in calls
    # The end marker follows the quotes the strategy had not taken.
    rest = []
    while "backtestfinished" not in (m := notify["quote_queue"].get(timeout=5)):
        rest.append(m["quote"]["LastPrice"])
    assert rest == ([3500.0] if strategy is before_the_first_quote else [])
    filled = strategy is not before_the_first_quote and channel is not Broken
    assert len(api._OrderDict) == int(filled)
    # An order put directly afterwards is refused, not booked without being written.
    q = row("rb2610", T0, 3500.0)
    answer = api.insert_order(order(q, "Buy", "Open"))
    assert isinstance(answer, str) and "回测已结束,不再接受报单" in answer
    assert len(api._OrderDict) == int(filled)


def native_threads():
    return len(os.listdir("/proc/self/task"))


def open_files():
    return len(os.listdir("/proc/self/fd"))


def settled_counts(baseline, margin):
    """Threads and file handles, once they are back within margin of baseline (an ended
    session lets go of itself on the main thread, a moment after its last worker returned)."""
    deadline = time.monotonic() + 10
    while True:
        gc.collect()
        counts = (threading.active_count(), native_threads(), open_files())
        if all(c <= b + margin for c, b in zip(counts, baseline)) or time.monotonic() > deadline:
            return counts
        time.sleep(0.01)


def test_a_hundred_backtests_ended_early_leave_no_thread_or_file(tmp_path, short):
    kinds = list(STRATEGIES.values())
    # The first ones load what stays loaded, the dated log of each of the five folders included.
    for i in range(5):
        backtest(tmp_path / str(i), *kinds[i % len(kinds)])
    baseline = settled_counts((10**6,) * 3, 0)
    for i in range(100):
        _api, _notify, ended = backtest(tmp_path / str(i % 5), *kinds[i % len(kinds)])
        assert ended is True
    del _api, _notify
    counts = settled_counts(baseline, 2)
    assert all(c <= b + 2 for c, b in zip(counts, baseline)), (baseline, counts)
