"""MdApi facing what a user's program hands it: a subscription request it cannot read is logged
and passed over, a quote channel that fails is logged, and Release ends the session's threads."""

import sys

import pytest

from velmora import linkwell
from velmora.libs import korvane

from live_session import BROKER, PASSWORD, USER, RaisingGet, log_text, shortened, wait_for

SURROGATE = "\ud800"


class Raising:
    """Hashes like `like`; the named methods raise `error`."""

    def __init__(self, *raising, like="x", error=RuntimeError("hostile")):
        self.raising, self.like, self.error = raising, like, error

    def _check(self, name):
        if name in self.raising:
            raise self.error

    def __hash__(self):
        return hash(self.like)

    def __eq__(self, other):
        self._check("__eq__")
        return self is other

    def __str__(self):
        self._check("__str__")
        return "id"

    def __repr__(self):
        self._check("__repr__")
        return "Raising()"


class RaisingText(str):
    """Text whose str() and repr() raise `error`, as named."""

    def __new__(cls, *raising, error=RuntimeError("hostile")):
        self = super().__new__(cls, "id")
        self.raising, self.error = raising, error
        return self

    def __str__(self):
        if "__str__" in self.raising:
            raise self.error
        return "id"

    def __repr__(self):
        if "__repr__" in self.raising:
            raise self.error
        return "RaisingText()"


class TextlessFloat(float):
    def __str__(self):
        raise TypeError("no text")


class TextlessInt(int):
    def __str__(self):
        raise TypeError("no text")


class Channel:
    """A user's channel whose put raises `error` while it is set."""

    def __init__(self):
        self.inner, self.error = linkwell.ThreadChan(), None

    def put(self, item):
        if self.error is not None:
            raise self.error
        self.inner.put(item)


@pytest.fixture
def md(venue, tmp_path):
    ex, front = venue
    ans, sub, quotes = linkwell.ThreadChan(), linkwell.ThreadChan(), Channel()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address], Subscribequeue=sub,
                        quote_queue=quotes, Notify={"ans_queue": ans}, flowfile=str(tmp_path))
    assert ans.get(timeout=5) is True
    yield api, ex, sub, quotes
    api.Release()


def requested(api, ids):
    return wait_for(lambda: any(r["InstrumentIDList"] == ids for r in list(api._ReqID.values())))


@pytest.mark.parametrize("item, logged", [
    ({"Subscribe": [RaisingText("__str__")], "ReqID": 1}, "RuntimeError: hostile"),
    ({"Subscribe": RaisingText("__str__", error=ValueError(SURROGATE))},
     "ValueError: <无法显示>"),
    ({"Subscribe": [SURROGATE]}, "UnicodeEncodeError"),
    ({Raising("__eq__", like="Subscribe"): ["a"]}, "RuntimeError: hostile"),
    ({"UnSubscribe": [RaisingText("__str__", "__repr__")]}, ",参数:<无法显示>"),
])
def test_a_request_that_cannot_be_read_is_logged_and_the_next_one_served(md, item, logged):
    api, _, sub, _ = md
    sub.put(item)
    sub.put({"Subscribe": ["next"], "ReqID": 2})
    assert requested(api, ["next"])
    assert api.CheckSubscribeMarketData.is_alive() and api._exception_queue.empty()
    line = next(ln for ln in log_text(api).splitlines() if "订阅请求无法处理,已跳过:" in ln)
    assert logged in line


@pytest.fixture
def quick_requests():
    yield from shortened(dict(flow_control_window=0.01))


def sent_ids(api):
    return [r["InstrumentIDList"] for r in list(api._ReqID.values())]


@pytest.mark.parametrize("key, bad, named", [
    ("Subscribe", None, "None"),
    ("Subscribe", b"rb2601", "b'rb2601'"),
    ("Subscribe", 7, "7"),
    ("Subscribe", 1.5, "1.5"),
    ("Subscribe", {"id": "a"}, "{'id': 'a'}"),
    ("Subscribe", TextlessFloat(2.5), "2.5"),
    ("Subscribe", TextlessInt(8), "8"),
    ("Subscribe", Raising("__str__", "__repr__"), "<无法显示>"),
    ("UnSubscribe", None, "None"),
    ("UnSubscribe", b"rb2601", "b'rb2601'"),
], ids=["None", "bytes", "int", "float", "dict", "textless-float", "textless-int", "raising",
        "unsubscribe-None", "unsubscribe-bytes"])
def test_an_id_that_is_not_text_is_left_out_with_a_line_and_the_rest_served(md, quick_requests,
                                                                           key, bad, named):
    api, _, sub, _ = md
    if key == "UnSubscribe":
        sub.put({"Subscribe": ["a"]})
        assert requested(api, ["a"])
    sub.put({key: [bad, "a"], "ReqID": 3})
    assert wait_for(lambda: sent_ids(api)[-1:] == [["a"]] and
                    list(api._ReqID.values())[-1].get("ReqID") == 3)
    assert api._UnsubQuote == ({"a"} if key == "UnSubscribe" else set())
    # One id alone, not in a list, is left out the same way: nothing is sent for it.
    sub.put({key: bad})
    sub.put({"Subscribe": ["next"]})
    assert requested(api, ["next"])
    assert sent_ids(api)[-2:] == [["a"], ["next"]]
    lines = [ln for ln in log_text(api).splitlines() if "订阅合约代码不是文本,已跳过:" in ln]
    assert [ln.split("已跳过:", 1)[1].split(",参数:")[0] for ln in lines] == [named, named]
    assert "订阅请求无法处理" not in log_text(api)


def test_a_request_whose_ReqID_has_no_text_is_still_served(md):
    api, _, sub, _ = md
    sub.put({"Subscribe": ["a"], "ReqID": Raising("__repr__")})
    assert requested(api, ["a"])
    assert "订阅行情:发送成功,参数:{'InstrumentIDList': ['a'], 'ReqID': <无法显示>" in log_text(api)


@pytest.mark.parametrize("error, text", [
    (RuntimeError("full"), "RuntimeError: full"),
    (ValueError(SURROGATE), "ValueError: <无法显示>"),
])
def test_a_quote_channel_that_fails_is_logged_and_the_next_tick_delivered(md, error, text):
    api, ex, sub, quotes = md
    sub.put({"Subscribe": ["a"]})
    assert requested(api, ["a"])
    quotes.error = error
    ex.publish(dict(InstrumentID="a", LastPrice=1.0, Volume=1, UpdateTime="09:00:00"))
    assert wait_for(lambda: "行情无法送达用户通道:" + text in log_text(api))
    quotes.error = None
    ex.publish(dict(InstrumentID="a", LastPrice=2.0, Volume=2, UpdateTime="09:00:01"))
    assert quotes.inner.get(timeout=5)["LastPrice"] == 2.0


@pytest.mark.parametrize("native", [True, False])
def test_release_ends_every_thread_of_the_session(venue, tmp_path, native):
    _, front = venue
    ans = linkwell.ThreadChan()
    sub = linkwell.ThreadChan() if native else Channel()
    if not native:
        sub.get = sub.inner.get
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address], Subscribequeue=sub,
                        Notify={"ans_queue": ans}, flowfile=str(tmp_path))
    assert ans.get(timeout=5) is True
    threads = [api.init_queue, api.exception, api.CheckSubscribeMarketData, api.sendreqqry]
    refs = sys.getrefcount(api)
    api.Release()
    assert api.CMdApi is None
    assert not [t.name for t in threads if t.is_alive()]
    assert sys.getrefcount(api) == refs - 1  # the session no longer keeps itself
    api.Release()  # a second Release changes nothing


@pytest.fixture
def quick_retry():
    yield from shortened(dict(user_get_retry=0.01))


def test_a_subscription_channel_whose_get_raises_is_logged_once_and_read_again(venue, tmp_path,
                                                                               quick_retry):
    ex, front = venue
    ans, sub, quotes = linkwell.ThreadChan(), RaisingGet(fails=5), linkwell.ThreadChan()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address], Subscribequeue=sub,
                        quote_queue=quotes, Notify={"ans_queue": ans}, flowfile=str(tmp_path))
    try:
        assert ans.get(timeout=5) is True
        sub.put({"Subscribe": ["rb2601"]})
        assert requested(api, ["rb2601"])
        assert sub.fails == 0 and api.CheckSubscribeMarketData.is_alive()
        text = log_text(api)
        assert text.count(" -用户通道Subscribequeue读取出错,稍后重读:RuntimeError: get\n") == 1
    finally:
        api.Release()
    assert api.CheckSubscribeMarketData.join(2.0)


NUL_ID = "rb\x002601"


@pytest.mark.parametrize("road", ["queued", "direct"])
@pytest.mark.parametrize("key", ["Subscribe", "UnSubscribe"])
def test_an_id_holding_a_nul_is_left_out_with_a_line_and_the_rest_served(md, quick_requests,
                                                                        road, key):
    api, ex, sub, quotes = md
    if key == "UnSubscribe":
        api.SubscribeMarketData(["rb", "a"])
        for i in ("rb", "a"):
            ex.publish(dict(InstrumentID=i, LastPrice=1.0, Volume=1, UpdateTime="09:00:00"))
            assert quotes.inner.get(timeout=5)["InstrumentID"] == i
    sent = len(api._ReqID)
    if road == "direct":
        getattr(api, key + "MarketData")([NUL_ID, "a"])
        asked = repr([NUL_ID, "a"])
    else:
        sub.put({key: [NUL_ID, "a"]})
        assert wait_for(lambda: sent_ids(api)[sent:] == [["a"]])
        asked = repr({key: [NUL_ID, "a"]})
    # The front hears of "a" alone: "rb" keeps quoting when unsubscribing, and is not
    # subscribed when subscribing. The one that must not come is published first.
    quiet, quoting = ("a", "rb") if key == "UnSubscribe" else ("rb", "a")
    for i in (quiet, quoting):
        ex.publish(dict(InstrumentID=i, LastPrice=2.0, Volume=2, UpdateTime="09:00:01"))
    assert quotes.inner.get(timeout=5)["InstrumentID"] == quoting
    assert NUL_ID not in api._Quote and NUL_ID not in api._requested
    lines = [ln for ln in log_text(api).splitlines() if "订阅合约代码含空字符,已跳过:" in ln]
    assert [ln.split("已跳过:", 1)[1] for ln in lines] == [repr(NUL_ID) + ",参数:" + asked]
