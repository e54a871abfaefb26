"""MdApi across drops of its front and refused logins: what it asked for is asked for again,
whatever order the front's answers come in."""

import threading

import pytest

from velmora import linkwell
from velmora.libs import korvane

from live_session import BROKER, PASSWORD, SHORT, USER, RaisingGet, shortened, wait_for


@pytest.fixture(autouse=True)
def quick_requests():
    # The subscriptions and the resubscriptions go as soon as they are queued.
    yield from shortened(dict(SHORT, flow_control_window=0.01))


class Gate:
    """A user's quote channel whose put holds the market-data callback thread, and so every
    answer of the front behind the tick it delivers, until `open` is set."""

    def __init__(self):
        self.inner, self.holding, self.open = linkwell.ThreadChan(), threading.Event(), \
            threading.Event()

    def put(self, item):
        if not self.open.is_set():
            self.holding.set()
            assert self.open.wait(10)
        self.inner.put(item)

    def next_of(self, iid, timeout=5):
        """The next quote of `iid`, passing over the others."""
        while True:
            q = self.inner.get(timeout=timeout)
            if q["InstrumentID"] == iid:
                return q


def make_md(front, tmp_path, quotes):
    ans, sub = linkwell.ThreadChan(), linkwell.ThreadChan()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address], Subscribequeue=sub,
                        quote_queue=quotes, Notify={"ans_queue": ans}, flowfile=str(tmp_path))
    return api, ans, sub


def tick(iid, volume):
    return dict(InstrumentID=iid, LastPrice=2700.0, Volume=volume, UpdateTime="09:00:00")


def resubscribed(api, iid, after):
    return wait_for(lambda: any(iid in r["InstrumentIDList"]
                                for r in list(api._ReqID.values())[after:]))


@pytest.mark.parametrize("road", ["Subscribequeue", "direct"])
def test_a_subscription_made_before_the_answer_to_an_unsubscription_stands(venue, tmp_path,
                                                                          road):
    ex, front = venue
    gate = Gate()
    api, ans, sub = make_md(front, tmp_path, gate)
    try:
        assert ans.get(timeout=5) is True
        # A quote the gate holds: the front's answers to what follows wait behind it.
        api.SubscribeMarketData(["z"])
        ex.publish(tick("z", 1))
        assert gate.holding.wait(5)
        # IH2601 has not quoted yet: it is only asked for.
        if road == "direct":
            api.SubscribeMarketData(["IH2601"])
            api.UnSubscribeMarketData(["IH2601"])
            api.SubscribeMarketData(["IH2601"])
        else:
            for request in ({"Subscribe": ["IH2601"]}, {"UnSubscribe": ["IH2601"]},
                            {"Subscribe": ["IH2601"]}):
                sub.put(request)
            assert wait_for(lambda: len(api._ReqID) == 3)  # all three sent
        gate.open.set()
        # The answers: z's subscription, then IH2601's three, the unsubscription's among them.
        assert wait_for(lambda: api._RoadOne.qsize() == 4)
        assert api._requested == ["IH2601"] and api._UnsubQuote == set()
        sent = len(api._ReqID)
        front.drop_connections()
        assert ans.get(timeout=5) is True
        assert resubscribed(api, "IH2601", sent)
        ex.publish(tick("IH2601", 5))
        assert gate.next_of("IH2601")["Volume"] == 5
    finally:
        gate.open.set()
        api.Release()


def test_an_unsubscription_answered_after_no_later_subscription_still_removes(venue, tmp_path):
    ex, front = venue
    quotes = linkwell.ThreadChan()
    api, ans, sub = make_md(front, tmp_path, quotes)
    try:
        assert ans.get(timeout=5) is True
        api.SubscribeMarketData(["a", "b"])
        for i in ("a", "b"):
            ex.publish(tick(i, 1))
            assert quotes.get(timeout=5)["InstrumentID"] == i
        sub.put({"UnSubscribe": ["a"]})
        api.UnSubscribeMarketData(["b"])
        # The answers: the two subscriptions' and the two unsubscriptions'. The sender notes the
        # queued one once it is sent, which may be after its answer came.
        assert wait_for(lambda: api._RoadOne.qsize() == 4)
        assert wait_for(lambda: [r["InstrumentIDList"] for r in api._ReqID.values()] == [["a"]])
        assert wait_for(lambda: api._Quote == {} and api._requested == [])
        sent = len(api._ReqID)
        front.drop_connections()
        assert ans.get(timeout=5) is True
        # Nothing to subscribe again: no request goes after the login.
        sub.put({"Subscribe": ["c"]})
        assert resubscribed(api, "c", sent)
        assert [r["InstrumentIDList"] for r in list(api._ReqID.values())[sent:]] == [["c"]]
    finally:
        api.Release()


def test_a_direct_subscription_refused_as_not_logged_in_is_made_at_the_next_login(venue,
                                                                                 tmp_path):
    ex, front = venue
    ex.refuse_login(ErrorID=3, ErrorMsg="no", front="md")
    quotes = linkwell.ThreadChan()
    api, ans, _ = make_md(front, tmp_path, quotes)
    try:
        # Connected, its login refused: the front refuses the subscription too.
        assert ans.get(timeout=5) is False and not api._is_login
        api.SubscribeMarketData(["SR601"])
        assert wait_for(lambda: api._RoadOne.qsize() == 1)
        assert api._RoadOne.get_nowait()["pRspInfo"]["ErrorMsg"] == "CTP:还没有登录"
        front.drop_connections()
        assert ans.get(timeout=5) is True
        assert resubscribed(api, "SR601", 0)
        ex.publish(tick("SR601", 3))
        assert quotes.get(timeout=5)["InstrumentID"] == "SR601"
    finally:
        api.Release()


def quoted_until(gate, iid):
    """The ids of the quotes that come up to the next one of `iid`."""
    ids = []
    while not ids or ids[-1] != iid:
        ids.append(gate.inner.get(timeout=5)["InstrumentID"])
    return ids


def answered(ex, gate):
    """Waits for a tick published after every request was sent: it comes after the front's
    answers."""
    ex.publish(tick("z", 3))
    while gate.next_of("z")["Volume"] != 3:
        pass


def quoted_after_a_drop(api, ex, front, ans, gate, stands):
    """After a drop, rb2601 is subscribed again, and quoted, exactly when `stands`."""
    sent = len(api._ReqID)
    front.drop_connections()
    assert ans.get(timeout=5) is True
    assert resubscribed(api, "z", sent)
    assert any("rb2601" in r["InstrumentIDList"]
               for r in list(api._ReqID.values())[sent:]) is stands
    ex.publish(tick("rb2601", 5))
    ex.publish(tick("z", 5))
    assert quoted_until(gate, "z") == (["rb2601", "z"] if stands else ["z"])


def quoted(api, ex, read, ids):
    """Subscribes `ids` at once and waits for a first quote of each, taken by `read()`."""
    api.SubscribeMarketData(ids)
    for i in ids:
        ex.publish(tick(i, 1))
        assert read()["InstrumentID"] == i


def served(api, sub, marker):
    """Waits until the subscription worker has served every request put before `marker`, a
    subscription of an id not asked for before: the worker serves one request at a time."""
    sub.put({"Subscribe": [marker]})
    return resubscribed(api, marker, 0)


class BusyReqID:
    """The ReqID of a request whose text the subscription worker takes as it reads the request:
    it holds the worker there until `go` is set."""

    def __init__(self):
        self.reading, self.go = threading.Event(), threading.Event()

    def __repr__(self):
        self.reading.set()
        assert self.go.wait(10)
        return "busy"


def hold(how, api, ex, front, ans, sub, gate):
    """Holds what follows as `how` says; returns what lets it go."""
    if how == "answers held":
        # A quote the gate holds: the front's answers to what follows wait behind it.
        gate.open.clear()
        ex.publish(tick("z", 2))
        assert gate.holding.wait(5)
        return gate.open.set
    if how == "worker busy":
        # Logged in, the worker is still reading an earlier request: a request put now is served
        # after whatever is called meanwhile.
        busy = BusyReqID()
        sub.put({"Subscribe": ["busy"], "ReqID": busy})
        assert busy.reading.wait(5)
        return busy.go.set
    # Logged out: each queued request waits for the next login.
    if how == "login refused":
        ex.refuse_login(ErrorID=3, ErrorMsg="no", front="md")
        front.drop_connections()
        assert ans.get(timeout=5) is False
        return front.drop_connections
    front.drop_connections(reconnect=False)
    assert wait_for(lambda: not api._is_login)
    return front.restore


# Requests of rb2601, quoted, each by its road; the last one asked decides whether it is quoted
# again after a drop, however late the worker serves a queued one: with the front's answers held
# (each queued request served before the next is made), the front lost or the login refused (each
# served after the login), or the worker busy with an earlier request while logged in.
@pytest.mark.parametrize("how", ["answers held", "front lost", "login refused", "worker busy"])
@pytest.mark.parametrize("requests, stands", [
    ((("UnSubscribe", "direct"), ("Subscribe", "queued")), True),
    ((("UnSubscribe", "direct"), ("Subscribe", "direct")), True),
    ((("UnSubscribe", "queued"), ("Subscribe", "direct")), True),
    ((("UnSubscribe", "queued"), ("Subscribe", "queued")), True),
    ((("UnSubscribe", "direct"), ("Subscribe", "queued"), ("UnSubscribe", "direct")), False),
    ((("UnSubscribe", "direct"), ("Subscribe", "queued"), ("UnSubscribe", "queued")), False),
    ((("Subscribe", "queued"), ("UnSubscribe", "direct")), False),
    ((("UnSubscribe", "queued"), ("Subscribe", "direct"), ("UnSubscribe", "queued")), False),
], ids=["direct-queued", "direct-direct", "queued-direct", "queued-queued",
        "direct-queued-direct", "direct-queued-queued", "queued-direct unsubscribes",
        "queued-direct-queued"])
def test_the_last_request_of_an_instrument_decides_whichever_road_each_took(venue, tmp_path,
                                                                           requests, stands,
                                                                           how):
    ex, front = venue
    gate = Gate()
    gate.open.set()
    api, ans, sub = make_md(front, tmp_path, gate)
    let_go = None
    try:
        assert ans.get(timeout=5) is True
        quoted(api, ex, lambda: gate.inner.get(timeout=5), ["z", "rb2601"])
        let_go = hold(how, api, ex, front, ans, sub, gate)
        for n, (kind, road) in enumerate(requests):
            if road == "direct":
                getattr(api, kind + "MarketData")(["rb2601"])
            else:
                sub.put({kind: ["rb2601"]})
                if how == "answers held":
                    assert served(api, sub, f"marker{n}")
        let_go()
        if how in ("front lost", "login refused"):
            assert ans.get(timeout=5) is True
        assert served(api, sub, "last")
        answered(ex, gate)
        if how == "answers held":
            assert ("rb2601" in api._Quote) is stands
        quoted_after_a_drop(api, ex, front, ans, gate, stands)
        assert ("rb2601" in api._Quote) is stands
    finally:
        gate.open.set()
        if let_go and how == "worker busy":
            let_go()
        api.Release()


@pytest.mark.parametrize("outage", ["login refused", "front lost"])
def test_a_direct_unsubscription_made_while_logged_out_is_kept_at_the_next_login(venue, tmp_path,
                                                                                outage):
    ex, front = venue
    quotes = linkwell.ThreadChan()
    api, ans, _ = make_md(front, tmp_path, quotes)
    try:
        assert ans.get(timeout=5) is True
        quoted(api, ex, lambda: quotes.get(timeout=5), ["z", "rb2601"])
        if outage == "login refused":
            ex.refuse_login(ErrorID=3, ErrorMsg="no", front="md")
            front.drop_connections()
            assert ans.get(timeout=5) is False
        else:
            front.drop_connections(reconnect=False)
            assert wait_for(lambda: not api._is_login)
        api.UnSubscribeMarketData(["rb2601"])
        sent = len(api._ReqID)
        if outage == "login refused":
            front.drop_connections()
        else:
            front.restore()
        assert ans.get(timeout=5) is True
        assert resubscribed(api, "z", sent)
        assert [r["InstrumentIDList"] for r in list(api._ReqID.values())[sent:]] == [["z"]]
        ex.publish(tick("rb2601", 5))
        ex.publish(tick("z", 5))
        assert quotes.get(timeout=5)["InstrumentID"] == "z"
        assert list(api._Quote) == ["z"] and api._requested == []
    finally:
        api.Release()


# A subscription queued while the worker is busy, then a direct unsubscription. A linkwell
# channel counts the queued request from when it was put, so the unsubscription, asked last,
# decides; a user's own channel object counts it from when the worker reads it, after the direct
# call, so the subscription stands.
@pytest.mark.parametrize("channel, stands", [(linkwell.ThreadChan, False),
                                             (lambda: RaisingGet(0), True)],
                         ids=["linkwell channel", "a user's own channel"])
def test_a_users_own_subscription_channel_counts_a_request_from_when_it_is_read(
        venue, tmp_path, channel, stands):
    ex, front = venue
    gate = Gate()
    gate.open.set()
    ans, sub = linkwell.ThreadChan(), channel()
    api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[front.address], Subscribequeue=sub,
                        quote_queue=gate, Notify={"ans_queue": ans}, flowfile=str(tmp_path))
    busy = BusyReqID()
    try:
        assert ans.get(timeout=5) is True
        quoted(api, ex, lambda: gate.inner.get(timeout=5), ["z", "rb2601"])
        sub.put({"Subscribe": ["busy"], "ReqID": busy})
        assert busy.reading.wait(5)
        sub.put({"Subscribe": ["rb2601"]})
        api.UnSubscribeMarketData(["rb2601"])
        busy.go.set()
        assert served(api, sub, "last")
        answered(ex, gate)
        quoted_after_a_drop(api, ex, front, ans, gate, stands)
    finally:
        busy.go.set()
        api.Release()
