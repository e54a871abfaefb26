"""Ending a backtest before its end marker, as a strategy that fails or stops early does in
`finally:`: the replay stops, the report of what was booked is written, the end marker comes,
every worker ends (a request reader whose get keeps raising too), an order afterwards is
refused, and a hundred such backtests leave no thread or file behind. What the strategy puts on
its request channel just after another thread ended the backtest is answered as after the end,
for a while and by one thread for every ended backtest, until another session reads the
channel."""

import gc
import os
import subprocess
import sys
import threading
import time
from datetime import timedelta

import pytest

from process_threads import thread_names
from session_kit import T0, Engine, order, row
from velmora import linkwell
from velmora.backtest import end_backtest
from velmora.libs import _coretest, korvane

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


class MarkerBehindStop:
    """The session's own quote channel, not one of ours: its get hands over the stop item only
    once the end marker has been put behind it, so that the quote thread stops reading just as
    the replay gives it the marker."""

    def __init__(self):
        self.inner = linkwell.ThreadChan()
        self.stop_taken, self.marker_put = threading.Event(), threading.Event()

    def put(self, item, *args, **kwargs):
        self.inner.put(item)
        if isinstance(item, dict) and "backtestfinished" in item:
            self.marker_put.set()

    def get(self, *args, **kwargs):
        item = self.inner.get(*args, **kwargs)
        if item == "exception":
            self.stop_taken.set()
            self.marker_put.wait(5)
        return item

    def empty(self):
        return self.inner.empty()

    def qsize(self):
        return self.inner.qsize()


def test_the_end_marker_reaches_the_strategy_when_the_quote_thread_stops_as_it_is_put(tmp_path,
                                                                                      quick):
    notify = {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    own = MarkerBehindStop()
    rows = [row("rb2610", T0 + timedelta(minutes=i), 3500.0 + i) for i in range(2)]
    api = korvane.TraderBackTestApi("", "", "", Engine([rows], result_file=str(tmp_path)),
                                    Reqqueue=linkwell.ThreadChan(), Notify=notify,
                                    quote_queue=own, flowfile=str(tmp_path), s="bt")
    assert notify["ans_queue"].get(timeout=5) is True
    quotes = [notify["quote_queue"].get(timeout=5)["quote"]["LastPrice"] for _ in rows]
    assert quotes == [3500.0, 3501.0]
    # A stop button ends the backtest while the strategy handles its last quote.
    stopper = threading.Thread(target=end_backtest, args=(api,))
    stopper.start()
    assert own.stop_taken.wait(5)
    # The strategy comes back: the replay ends and puts its marker for a quote thread that
    # reads no more.
    assert "backtestfinished" in notify["quote_queue"].get(timeout=5)
    stopper.join(10)
    assert not stopper.is_alive() and not api.newquote.is_alive()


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


def answering_threads():
    """The process's threads that answer ended backtests' request channels."""
    return sum(name.startswith("ReqAfterEnd") for name in thread_names())


def handling_its_quote(folder, requests=None, notify=None):
    """A backtest whose strategy has taken its first quote: the session, its request channel, its
    Notify channels, its market-data channel and the quote."""
    notify = notify or {k: linkwell.ThreadChan() for k in ("rtn_queue", "quote_queue", "ans_queue")}
    requests = requests if requests is not None else linkwell.ThreadChan()
    subscriptions = linkwell.ThreadChan()
    api = korvane.TraderBackTestApi("", "", "", engine(folder), Reqqueue=requests, Notify=notify,
                                    Subscribequeue=subscriptions,
                                    quote_queue=linkwell.ThreadChan(), flowfile=str(folder),
                                    s="bt")
    assert notify["ans_queue"].get(timeout=5) is True
    quote = notify["quote_queue"].get(timeout=5)["quote"]
    return api, requests, notify, subscriptions, quote


def ended_by_another_thread(api):
    """A stop button or a watchdog ends the backtest while its strategy handles its quote."""
    ended = []
    stopper = threading.Thread(target=lambda: ended.append(end_backtest(api)))
    stopper.start()
    stopper.join(10)
    assert ended == [True]


def refusal(text):
    return lambda answer: isinstance(answer, str) and text in answer


# What the strategy puts after the end, the key of its answer on ans_queue (none: no answer) and
# what the answer must be.
AFTER_THE_END = {
    "an order": (lambda q: dict(reqfuncname="insert_order", ReqID=7, **order(q, "Buy", "Open")),
                 7, refusal(" -报单:回测已结束,不再接受报单,报单参数:{'reqfuncname': 'insert_order'")),
    "an order without ReqID": (lambda q: dict(reqfuncname="insert_order",
                                              **order(q, "Buy", "Open")),
                               None, refusal(" -请求未执行:请求缺少ReqID,参数:")),
    "a lookup": (lambda q: dict(reqfuncname="get_symbol_info", ReqID=8, InstrumentID="rb2610"),
                 8, lambda answer: answer["InstrumentID"] == "rb2610"),
}


@pytest.mark.parametrize("request_of, key, expected", AFTER_THE_END.values(),
                         ids=AFTER_THE_END.keys())
def test_what_the_strategy_puts_just_after_the_end_is_answered(tmp_path, quick, request_of, key,
                                                                 expected):
    api, requests, notify, _subs, quote = handling_its_quote(tmp_path)
    ended_by_another_thread(api)
    requests.put(request_of(quote))
    answer = notify["ans_queue"].get(timeout=5)
    assert answer["return"] is True and expected(answer[key]), answer
    assert len(api._OrderDict) == 0


def test_a_subscription_just_after_the_end_goes_on_unanswered(tmp_path, quick):
    api, requests, notify, subscriptions, _quote = handling_its_quote(tmp_path)
    ended_by_another_thread(api)
    requests.put({"Subscribe": ["m2609"]})
    assert subscriptions.get(timeout=5) == {"Subscribe": ["m2609"]}
    assert notify["ans_queue"].empty()


def not_read(requests, notify):
    """A few looks of the answering later, the request is still on the channel, unanswered."""
    time.sleep(5 * _coretest.settings.requests_after_end_poll)
    return requests.qsize() == 1 and notify["ans_queue"].empty()


def after_the_period(requests):
    time.sleep(_coretest.settings.requests_after_end)


def after_a_stop_item(requests):
    requests.put("exception")
    deadline = time.monotonic() + 5
    while requests.qsize():
        assert time.monotonic() < deadline, "the stop item was not taken"
        time.sleep(0.001)


class BreakingRequests(linkwell.ThreadChan):
    """A request channel whose get raises while it is broken, and tells when it did."""

    def __init__(self):
        super().__init__()
        self.broken = threading.Event()
        self.raised = threading.Event()

    def get(self, *args, **kwargs):
        if self.broken.is_set():
            self.raised.set()
            raise OSError("channel broken")
        return super().get(*args, **kwargs)


def after_a_get_that_raised(requests):
    requests.broken.set()
    requests.put(dict(reqfuncname="get_symbol_info", ReqID=9, InstrumentID="rb2610"))
    assert requests.raised.wait(5)
    requests.broken.clear()
    requests.get_nowait()  # the item its get did not take


# The request channel, how long it is answered, and what ends the answering before the put.
ANSWERING_OVER = {
    "after the period": (linkwell.ThreadChan, 0.05, after_the_period),
    "after a stop item": (linkwell.ThreadChan, 60, after_a_stop_item),
    "after a get that raised": (BreakingRequests, 60, after_a_get_that_raised),
}


@pytest.mark.parametrize("channel, period, wait", ANSWERING_OVER.values(),
                         ids=ANSWERING_OVER.keys())
def test_a_request_put_when_the_answering_is_over_stays_on_the_channel(tmp_path, settings,
                                                                       quick, channel, period,
                                                                       wait):
    settings(requests_after_end=period)
    api, requests, notify, _subs, quote = handling_its_quote(tmp_path, channel())
    ended_by_another_thread(api)
    wait(requests)
    requests.put(dict(reqfuncname="insert_order", ReqID=1, **order(quote, "Buy", "Open")))
    assert not_read(requests, notify)


def test_a_new_session_on_the_channel_gets_its_own_requests_at_once(tmp_path, settings, quick):
    # A sweep: the next backtest reads the ended one's channels while they are still answered.
    settings(requests_after_end=60)
    ended, requests, notify, _subs, _quote = handling_its_quote(tmp_path / "a")
    ended_by_another_thread(ended)
    assert "backtestfinished" in notify["quote_queue"].get(timeout=5)
    api, _req, _notify, _subs, quote = handling_its_quote(tmp_path / "b", requests, notify)
    try:
        # A burst: while the new session fills one order, the others wait on the channel.
        for i in range(1, 21):
            requests.put(dict(reqfuncname="insert_order", ReqID=i, **order(quote, "Buy", "Open")))
        answers = [notify["ans_queue"].get(timeout=5) for _ in range(20)]
        refused = [a for a in answers if not isinstance(next(iter(a.values())), dict)]
        assert refused == []  # each filled by the new session
        assert len(api._OrderDict) == 20 and len(ended._OrderDict) == 0
    finally:
        assert end_backtest(api)
        requests.put("exception")  # ends the new session's own answering


def test_every_ended_backtest_is_answered_by_one_thread(tmp_path, settings, quick):
    settings(requests_after_end=60)
    baseline = native_threads()
    runs = [handling_its_quote(tmp_path / str(i)) for i in range(5)]
    try:
        for api, *_rest in runs:
            ended_by_another_thread(api)
        for i, (_api, requests, notify, _subs, quote) in enumerate(runs):
            requests.put(dict(reqfuncname="insert_order", ReqID=i, **order(quote, "Buy", "Open")))
            assert refusal("回测已结束,不再接受报单")(notify["ans_queue"].get(timeout=5)[i])
        assert answering_threads() == 1
        assert native_threads() <= baseline + 2
    finally:
        for _api, requests, *_rest in runs:
            requests.put("exception")


EXIT_WHILE_ANSWERING = """
import os, pathlib, sys, time
sys.path[:0] = [sys.argv[2], os.path.dirname(sys.argv[2])]
from session_kit import T0, Engine, order, row
from test_backtest_ending import answering_threads, ended_by_another_thread, handling_its_quote
from velmora.libs import _coretest

folder = pathlib.Path(sys.argv[1])
_coretest.settings.login_poll = 0.005
# A short answering ends, and its thread with it, once no channel is left to answer.
_coretest.settings.requests_after_end = 0.1
api, requests, notify, _subs, quote = handling_its_quote(folder / "short")
ended_by_another_thread(api)
deadline = time.monotonic() + 5
while answering_threads():
    assert time.monotonic() < deadline, "the answering thread stayed"
    time.sleep(0.01)
# A long one is cut short by the exit, the ended session let go of.
_coretest.settings.requests_after_end = 600
api, requests, notify, _subs, quote = handling_its_quote(folder / "long")
ended_by_another_thread(api)
requests.put(dict(reqfuncname="insert_order", ReqID=1, **order(quote, "Buy", "Open")))
print("answered", "回测已结束" in notify["ans_queue"].get(timeout=5)[1])
"""


def test_the_exit_ends_the_answering_at_once_and_lets_go_of_the_session(tmp_path):
    begun = time.monotonic()
    run = subprocess.run([sys.executable, "-c", EXIT_WHILE_ANSWERING, str(tmp_path),
                          os.path.dirname(__file__)], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert "answered True" in run.stdout
    assert "leaked" not in run.stderr, run.stderr
    assert time.monotonic() - begun < 60
