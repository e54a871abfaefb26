"""A user's channel that fails: the session logs it and goes on. Its error is shown as text even
when Python cannot encode that text (a lone surrogate), which once crashed the process."""

import pytest

from velmora import linkwell

from live_session import WAIT, RaisingGet, log_text, shortened, wait_for, workers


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
    assert ans.get(timeout=WAIT) is True
    assert wait_for(lambda: " -结果无法送达用户通道:" + text in log_text(api))
    running = {name: t.is_alive() for name, t in workers(api).items() if name != "init_queue"}
    assert all(running.values()), running
    assert vm.empty()
    # It still serves requests.
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 1})
    assert ans.get(timeout=WAIT) == {1: api._GetTradingDay(), "return": True}


@pytest.fixture
def quick_retry():
    yield from shortened(dict(user_get_retry=0.01))


@pytest.mark.parametrize("channel", ["Reqqueue", "Orderqueue", "quote_queue"])
def test_a_channel_whose_get_raises_is_logged_once_and_read_again(session, exchange, quick_retry,
                                                                  channel):
    exchange.load_instruments([dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb",
                                    ProductClass="1", VolumeMultiple=10, PriceTick=1.0)])
    ans, orders, quotes, vm = (linkwell.ThreadChan() for _ in range(4))
    failing = RaisingGet(fails=5)
    chans = dict(Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
                 quote_queue=linkwell.ThreadChan())
    chans[channel] = failing
    notify = {"ans_queue": ans, "ans_order_queue": orders, "rtn_queue": linkwell.ThreadChan(),
              "quote_queue": quotes}
    api = session(Notify=notify, VMexception_queue=vm, **chans)
    # The start-up finishes, whichever channel fails from the first read on.
    assert ans.get(timeout=WAIT) is True
    if channel == "quote_queue":
        failing.put(dict(InstrumentID="rb2601", LastPrice=1.0, Volume=1, UpdateTime="09:00:00"))
        got = quotes.get(timeout=WAIT)
        assert got["quote"]["InstrumentID"] == "rb2601"
    else:
        answers = ans if channel == "Reqqueue" else orders
        name = "_get_trading_day" if channel == "Reqqueue" else "cancel_order"
        failing.put({"reqfuncname": name, "ReqID": 1, "order_id": "none", "OrderMemo": ""})
        assert 1 in answers.get(timeout=WAIT)
    assert failing.fails == 0
    assert log_text(api).count(f" -用户通道{channel}读取出错,稍后重读:RuntimeError: get\n") == 1
    running = {name: t.is_alive() for name, t in workers(api).items() if name != "init_queue"}
    assert all(running.values()) and vm.empty() and api._is_login, running


def test_a_reader_whose_channel_keeps_raising_ends_at_release(session, quick_retry):
    failing = RaisingGet(fails=10**9)
    ans = linkwell.ThreadChan()
    api = session(Notify={"ans_queue": ans}, Reqqueue=failing)
    assert ans.get(timeout=WAIT) is True
    api.Release()
    assert api.reqoperation.join(WAIT)


@pytest.mark.parametrize("md", [linkwell.ThreadChan(), [linkwell.ThreadChan(), 5], {"a": 1}])
def test_market_data_channels_that_are_not_a_list_of_channels_are_refused(session, md):
    # Refused at once, not when the first tick finds out.
    with pytest.raises(TypeError, match="MarketDataqueue must be a list of channels"):
        session(MarketDataqueue=md)
