"""A user's channel that fails: the session logs it and goes on. Its error is shown as text even
when Python cannot encode that text (a lone surrogate), which once crashed the process."""

import pytest

from velmora import linkwell

from live_session import log_text, shortened, wait_for, workers


@pytest.fixture(autouse=True)
def quick_start_up():
    yield from shortened(dict(flow_control_window=0.01))


class Failing:
    """A channel whose put always raises `error`."""

    def __init__(self, error):
        self.error = error

    def put(self, item, *args, **kw):
        raise self.error


@pytest.mark.parametrize("error, text", [
    (RuntimeError("channel full"), "RuntimeError: channel full"),
    (ValueError("\ud800"), "ValueError: <无法显示>"),
])
def test_a_failing_notification_channel_is_logged_and_the_session_becomes_ready(session, error,
                                                                               text):
    ans, vm = linkwell.ThreadChan(), linkwell.ThreadChan()
    # The start-up pushes its books as events: every one of them fails.
    api = session(Notify={"ans_queue": ans, "rtn_queue": Failing(error)}, VMexception_queue=vm)
    assert ans.get(timeout=10.0) is True
    assert wait_for(lambda: " -结果无法送达用户通道:" + text in log_text(api))
    running = {name: t.is_alive() for name, t in workers(api).items() if name != "init_queue"}
    assert all(running.values()), running
    assert vm.empty()
    # It still serves requests.
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 1})
    assert ans.get(timeout=5.0) == {1: api._GetTradingDay(), "return": True}
