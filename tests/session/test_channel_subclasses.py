"""A user's subclass of linkwell.ThreadChan that hooks its put, given as a Notify channel: the
session calls that put for every item, as it calls any other object's, and the items reach the
channel through it. A subclass that keeps our put is still filled as our channel is."""

import pytest

from velmora import linkwell

from held_account import ORDER, PRICE, channels, exchange, start  # noqa: F401
from live_session import wait_for
from noting_channel import Noting, noting_on_the_object

BOUND = 60.0
BID = dict(ORDER, LimitPrice=PRICE - 10)  # rests at the exchange


class Hooked(linkwell.ThreadChan):
    """Notes what the session puts, then puts it as our channel does."""

    def __init__(self):
        super().__init__()
        self.seen = []

    def put(self, item, block=True, timeout=None):
        self.seen.append(item)
        return super().put(item, block, timeout)


class Kept(linkwell.ThreadChan):
    """A subclass of its own that keeps our put."""


def put_set_on_the_object():
    chan = Kept()
    chan.seen = []

    def put(item, block=True, timeout=None):
        chan.seen.append(item)
        return linkwell.ThreadChan.put(chan, item, block, timeout)

    chan.put = put
    return chan


def taken(chan):
    items = []
    while not chan.empty():
        items.append(chan.get_nowait())
    return items


def wanted(api, key, oid):
    """What the test waits for on the channel: the order's event, or the request's answer."""
    if key == "rtn_queue":
        return lambda item: oid in str(item)
    answer = {7: api._GetTradingDay(), "return": True}
    return lambda item: item == answer


@pytest.mark.parametrize("make", [Hooked, put_set_on_the_object],
                         ids=["put overridden", "put set on the object"])
@pytest.mark.parametrize("key", ["rtn_queue", "ans_queue"])
def test_a_channel_subclass_whose_put_is_its_own_has_it_called(start, key, make):
    notify = channels()
    notify[key] = chan = make()
    api = start(Notify=notify)
    oid = next(iter(api.insert_order(dict(BID))))
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 7})
    mark = wanted(api, key, oid)
    assert wait_for(lambda: any(mark(i) for i in chan.seen), timeout=BOUND), chan.seen
    items = taken(chan)
    assert any(mark(i) for i in items)
    # Every item went through the hook, in order, and on to the channel; `start` took the
    # start-up's True off ans_queue.
    skip = 1 if key == "ans_queue" else 0
    if skip:
        assert chan.seen[0] is True
    assert chan.seen[skip:skip + len(items)] == items


@pytest.mark.parametrize("key", ["rtn_queue", "ans_queue"])
def test_a_channel_subclass_that_keeps_our_put_is_filled(start, key):
    notify = channels()
    notify[key] = chan = Kept()
    api = start(Notify=notify)
    oid = next(iter(api.insert_order(dict(BID))))
    api._Reqqueue.put({"reqfuncname": "_get_trading_day", "ReqID": 7})
    mark, items = wanted(api, key, oid), []

    def arrived():
        items.extend(taken(chan))
        return any(mark(i) for i in items)

    assert wait_for(arrived, timeout=BOUND), items


@pytest.mark.parametrize("make", [Noting, noting_on_the_object],
                         ids=["get overridden", "get set on the object"])
def test_a_quote_channel_whose_get_is_its_own_is_read_through_it(start, make):
    # The start-up puts the held instrument's quote on the quote channel; the quote thread takes
    # it through the channel's get.
    chan = make()
    start(quote_queue=chan)
    assert wait_for(lambda: any(isinstance(i, dict) and i.get("InstrumentID") == "rb2601"
                                for i in chan.got_items),
                    timeout=BOUND), chan.got_items
    assert chan.got_items == chan.put_items[:len(chan.got_items)]
