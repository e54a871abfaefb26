"""MdApi against the paper exchange: login, batched subscriptions, the change filter, reconnects
and unsubscriptions."""
import math
import threading
import time

import pytest

from velmora import linkwell
from velmora.libs import _coretest, korvane

from live_session import BROKER, PASSWORD, USER, first_items, log_text, wait_for
from noting_channel import Noting, noting_on_the_object

# Far longer than a login takes, for the tests of what waits for one.
LOGIN_POLL = 5.0


@pytest.fixture
def md(venue, tmp_path):
    ex, front = venue
    chans = dict(ans=linkwell.ThreadChan(), sub=linkwell.ThreadChan(), quote=linkwell.ThreadChan())
    # No AuthCode and no preset: the market-data side needs none.
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address],
                        Subscribequeue=chans["sub"], quote_queue=chans["quote"],
                        Notify={"ans_queue": chans["ans"]}, flowfile=str(tmp_path))
    assert chans["ans"].get(timeout=5) is True
    yield api, ex, front, chans
    # Released, it stops reconnecting once the exchange closes, and logs nothing into later tests.
    api.Release()


def tick(i, **kw):
    d = dict(InstrumentID=i, LastPrice=10.0, Volume=5, BidPrice1=9.0, BidVolume1=1, AskPrice1=11.0,
             AskVolume1=1, UpdateTime="09:00:00")
    d.update(kw)
    return d


def test_subscriptions_go_in_batches_and_come_back_after_a_reconnect(md):
    api, ex, front, chans = md
    ids = [f"x{n:03d}" for n in range(450)]
    chans["sub"].put({"Subscribe": ids, "ReqID": 7})
    assert wait_for(lambda: len(api._ReqID) == 3)
    sent = list(api._ReqID.values())
    assert [len(r["InstrumentIDList"]) for r in sent] == [200, 200, 50]
    assert all(r["ReqID"] == 7 for r in sent)
    # One of them ticks; all of them, ticked or only asked for, come back in order.
    ex.publish(tick("x449"))
    assert chans["quote"].get(timeout=2)["InstrumentID"] == "x449"
    front.drop_connections()
    assert chans["ans"].get(timeout=5) is True
    # The resubscriptions share the front's request limits with the login and the first three
    # sends: some wait for the window to free, longer on a busy machine.
    assert wait_for(lambda: len(api._ReqID) == 6, timeout=20.0)
    again = [i for r in list(api._ReqID.values())[3:] for i in r["InstrumentIDList"]]
    assert again == ["x449"] + ids[:449]
    assert chans["ans"].empty()


def test_subscriptions_waiting_for_a_login_go_as_it_completes(md, monkeypatch):
    api, ex, front, chans = md
    chans["sub"].put({"Subscribe": ["a"]})
    # Sent, not only queued: a request still queued at the drop would go out after the login
    # as well as the resubscription.
    assert wait_for(lambda: len(api._ReqID) == 1)
    # A worker that looked at the login only once per poll would send them about a poll after
    # it began to wait, past the bound below, half the poll: the other half is room for a busy
    # machine. The request limits let each request go at once.
    monkeypatch.setattr(_coretest.settings, "login_poll", LOGIN_POLL)
    monkeypatch.setattr(_coretest.settings, "flow_control_window", 0.01)
    front.drop_connections(reconnect=False)
    assert wait_for(lambda: not api._is_login)
    sent = len(api._ReqID)
    chans["sub"].put({"Subscribe": ["b"]})
    assert wait_for(lambda: chans["sub"].empty())  # taken, held for the login
    front.restore()
    assert chans["ans"].get(timeout=5) is True
    t0 = time.monotonic()
    bound = LOGIN_POLL / 2
    # The earlier connection's instrument first, then the one asked for meanwhile.
    assert wait_for(lambda: len(api._ReqID) == sent + 2, timeout=bound)
    assert [r["InstrumentIDList"] for r in list(api._ReqID.values())[sent:]] == [["a"], ["b"]]
    ex.publish(tick("b"))
    assert chans["quote"].get(timeout=bound)["InstrumentID"] == "b"
    assert time.monotonic() - t0 < bound


@pytest.mark.parametrize("change, kept", [
    (dict(UpdateTime="09:00:01", LastPrice=12.0), False),      # only time and last price
    (dict(BidPrice2=8.0), False),                             # a level without volume
    (dict(BidPrice2=8.0, BidVolume2=3), True),                # a deeper level with volume
    (dict(AskPrice1=11.5), True),                             # a price at unchanged volume
    (dict(BidVolume1=0), True),                               # volume to 0
    (dict(Volume=6), True),
])
def test_change_filter(md, change, kept):
    api, ex, _front, chans = md
    api.SubscribeMarketData(["m1"])
    first = tick("m1", Volume=0)
    ex.publish(first)
    got = chans["quote"].get(timeout=2)
    assert math.isnan(got["LastPrice"]) and got["BidPrice1"] == 9.0
    ex.publish({**first, **change})
    if kept:
        q = chans["quote"].get(timeout=2)
        assert all(q[k] == v or (k.startswith("BidVolume") and v == 0 and
                                 math.isnan(q["BidPrice1"])) for k, v in change.items())
    else:
        ex.publish({**first, "Volume": 9})  # a marker: the next kept tick
        assert chans["quote"].get(timeout=2)["Volume"] == 9


def test_unsubscription_removes_and_direct_subscription_lifts_it(md):
    api, ex, _front, chans = md
    chans["sub"].put({"Subscribe": ["a", "b"]})
    assert wait_for(lambda: api._requested == ["a", "b"])
    # Asked for but not yet ticked: still unsubscribable.
    chans["sub"].put({"UnSubscribe": ["b"]})
    assert wait_for(lambda: api._UnsubQuote == {"b"})
    ex.publish(tick("b"))
    ex.publish(tick("a"))
    assert chans["quote"].get(timeout=2)["InstrumentID"] == "a"
    assert list(api._Quote) == ["a"] and api._requested == []
    api.SubscribeMarketData(["b"])
    assert api._UnsubQuote == set()
    ex.publish(tick("b", Volume=8))
    assert chans["quote"].get(timeout=2)["InstrumentID"] == "b"


def test_a_direct_request_takes_one_id_or_any_sequence_of_ids(md, monkeypatch):
    api, ex, _front, chans = md
    monkeypatch.setattr(_coretest.settings, "flow_control_window", 0.01)
    api.SubscribeMarketData("rb")  # one id, as on the subscription channel
    api.SubscribeMarketData(("m1",))
    ex.publish(tick("rb"))
    ex.publish(tick("m1"))
    assert [chans["quote"].get(timeout=2)["InstrumentID"] for _ in range(2)] == ["rb", "m1"]
    assert " -订阅行情,合约:['rb']-发送成功" in log_text(api)


NOT_A_LIST = "InstrumentIDList must be a list of instrument ids (text)"


@pytest.mark.parametrize("call", ["SubscribeMarketData", "UnSubscribeMarketData"])
@pytest.mark.parametrize("ids, error, words", [
    (5, TypeError, NOT_A_LIST),
    (None, TypeError, NOT_A_LIST),
    ([1, 2], TypeError, NOT_A_LIST),
    (["a", None], TypeError, NOT_A_LIST),
    ([b"rb2601"], TypeError, NOT_A_LIST),
    (["a", "rb\ud800"], ValueError, "InstrumentIDList holds an id UTF-8 cannot carry: rb\\ud800"),
], ids=["int", "None", "numbers", "None-among-ids", "bytes", "surrogate"])
def test_a_direct_request_of_ids_that_are_no_text_is_refused_by_name_and_sends_nothing(
        md, call, ids, error, words):
    api, *_ = md
    asked = api._nRequestID
    with pytest.raises(error) as refused:
        getattr(api, call)(ids)
    assert str(refused.value) == words
    assert api._nRequestID == asked and "行情,合约:" not in log_text(api)


def test_refused_login_is_reported_and_retried_on_the_next_connection(venue, tmp_path):
    ex, front = venue
    ex.refuse_login(ErrorID=3, ErrorMsg="no", front="md")
    ans = linkwell.ThreadChan()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=front.address,
                        Subscribequeue=linkwell.ThreadChan(), Notify={"ans_queue": ans},
                        flowfile=str(tmp_path))
    try:
        assert ans.get(timeout=5) is False and not api._is_login
        front.drop_connections()
        assert ans.get(timeout=5) is True and api._is_login
    finally:
        api.Release()


def test_past_its_watchdog_a_session_says_so_and_logs_in_once_the_front_answers(venue,
                                                                                 tmp_path):
    ex, front = venue
    _coretest.settings.connect_watchdog = 0.2
    ex.drop_connections(reconnect=False)  # listens, but refuses every session
    ans = linkwell.ThreadChan()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=front.address,
                        Subscribequeue=linkwell.ThreadChan(), Notify={"ans_queue": ans},
                        flowfile=str(tmp_path))
    try:
        assert wait_for(lambda: " -行情连接超时,请检查网络\n" in log_text(api))
        ex.restore()
        assert ans.get(timeout=5) is True and api._is_login
    finally:
        api.Release()


class Outcomes:
    """An "ans_queue" that does what a user does on the login outcome, on the callback thread
    that delivers it: notes whether the session is logged in and subscribes at once."""

    def __init__(self):
        self.api, self.ready, self.seen = None, threading.Event(), []

    def put(self, ok):
        assert self.ready.wait(5)  # the session is made; its login runs on another thread
        self.seen.append((ok, self.api._is_login))
        if ok:
            self.api.SubscribeMarketData(["a", "b"])


def test_the_login_outcome_comes_once_the_session_is_logged_in(venue, tmp_path):
    ex, front = venue
    sub, quotes, outcomes = linkwell.ThreadChan(), linkwell.ThreadChan(), Outcomes()
    outcomes.api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address],
                                 Subscribequeue=sub, quote_queue=quotes,
                                 Notify={"ans_queue": outcomes}, flowfile=str(tmp_path))
    api = outcomes.api
    outcomes.ready.set()
    try:
        assert wait_for(lambda: outcomes.seen) and outcomes.seen == [(True, True)]
        # Only the user's subscription reaches the front: the login's own resubscription was
        # taken before the user could add to it. An unsubscription queued behind anything the
        # login queued, then a tick behind its answer, mark the point where all was answered.
        sub.put({"UnSubscribe": ["b"]})
        assert wait_for(lambda: any(r["InstrumentIDList"] == ["b"] for r in api._ReqID.values()))
        ex.publish(tick("a"))
        assert quotes.get(timeout=5)["InstrumentID"] == "a"
        # The sender's first request is the unsubscription; a reconnect adds its own later.
        assert list(api._ReqID.values())[0]["InstrumentIDList"] == ["b"]
        # The front's answers, in order: the subscription's two, the unsubscription's one.
        notes = first_items(api._RoadOne, 3)
        assert [n["bIsLast"] for n in notes] == [False, True, True]
        assert all(n["pRspInfo"]["ErrorID"] == 0 for n in notes)
    finally:
        api.Release()


def test_answer_notes_are_bounded(md):
    api, *_ = md
    for n in range(1100):
        api.to_dict(None, None, n, True, "OnRspSubMarketData")
    assert api._RoadOne.qsize() == 1000


@pytest.mark.parametrize("make", [Noting, noting_on_the_object],
                         ids=["overridden", "set on the object"])
@pytest.mark.parametrize("hooked", ["Subscribequeue", "quote_queue"])
def test_a_channel_whose_put_or_get_is_its_own_has_it_called(venue, tmp_path, hooked, make):
    ex, front = venue
    ans = linkwell.ThreadChan()
    chans = {"Subscribequeue": linkwell.ThreadChan(), "quote_queue": linkwell.ThreadChan(),
             hooked: make()}
    sub, quote = chans["Subscribequeue"], chans["quote_queue"]
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address],
                        Notify={"ans_queue": ans}, flowfile=str(tmp_path), **chans)
    try:
        assert ans.get(timeout=5) is True
        sub.put({"Subscribe": ["x1"]})
        assert wait_for(lambda: len(api._ReqID) == 1)
        ex.publish(tick("x1"))
        assert quote.get(timeout=2)["InstrumentID"] == "x1"
        # The subscription was read through the channel's get, the tick put through its put.
        if hooked == "Subscribequeue":
            assert sub.got_items == [{"Subscribe": ["x1"]}]
        else:
            assert [q["InstrumentID"] for q in quote.put_items] == ["x1"]
    finally:
        api.Release()
