"""The quote thread: ticks from the quote channel are dropped when they show nothing new,
completed, stored, carried into the spreads they are legs of, and passed on in order."""

import decimal
import math
import time

import pytest

from velmora import linkwell
from velmora.libs import _coretest
from velmora.libs._coretest import quotes as hooks

from live_session import in_timed_wait, log_text, wait_for
from quotes_helpers import DAY, Desk, position, tick


@pytest.fixture
def desk(session, exchange):
    d = Desk(session, exchange)
    d.log_in()
    return d


def test_a_tick_is_completed_stored_pushed_and_put_on_the_market_data_channels(desk):
    t = tick("rb2601", volume=10, last=3500.0, UpdateTime="09:31:02", TradingDay="19990101",
             ExchangeID="", ExchangeInstID="")
    desk.put(t)
    (push,), (md,) = desk.flush()
    q = push["quote"]
    assert push["return"] is True and md == q
    assert (q["ExchangeID"], q["ExchangeInstID"], q["ins_class"]) == ("SHFE", "rb2601", "FUTURE")
    assert q["AveragePrice"] == 3500.0 and q["price_decs"] == 1
    assert (q["TradingDay"], q["UpdateTime"]) == (DAY, "09:31:02")
    assert q["ActionDay"] == time.strftime("%Y%m%d")
    assert desk.api._Quote["rb2601"] == q


def test_a_dict_on_the_quote_channel_is_a_tick_too(desk):
    desk.put(tick("m2601", last=2900.0, UpdateTime=""), native=False)
    (push,), _ = desk.flush()
    assert push["quote"]["ExchangeID"] == "DCE" and len(push["quote"]["UpdateTime"]) == 8


@pytest.mark.parametrize("change, passed", [
    ({"LastPrice": 3501.0, "UpdateTime": "09:31:00", "Turnover": 1.0}, False),
    ({"Volume": 101}, True),
    ({"AskVolume5": 6}, True),
    ({"BidPrice2": 3497.5}, True),
])
def test_a_tick_showing_nothing_new_is_dropped(desk, change, passed):
    desk.put(tick("rb2601"))
    desk.flush()
    desk.put(tick("rb2601", **change))
    pushes, md = desk.flush()
    assert len(pushes) == len(md) == int(passed)


@pytest.mark.parametrize("change, same", [
    ({"LastPrice": 1.0, "UpdateTime": "10:00:00", "OpenInterest": 9.0}, True),
    ({"AskPrice3": 1.0}, True),          # level 3 has no volume: its price is not compared
    ({"AskVolume3": 1}, False),
    ({"BidPrice1": 1.0}, False),
    ({"Volume": 11}, False),
])
def test_the_unchanged_test(change, same):
    stored = tick("rb2601", volume=10, levels=2)
    assert hooks.unchanged(dict(stored, **change), stored) is same


def test_prices_without_volume_are_nan(desk):
    desk.put(tick("rb2601", volume=0, levels=2))
    (push,), _ = desk.flush()
    q = push["quote"]
    nan = {k for k, v in q.items() if isinstance(v, float) and math.isnan(v)}
    assert nan == {"LastPrice", "AveragePrice", "OpenPrice", "ClosePrice", "HighestPrice",
                   "LowestPrice", "Turnover"} | {f"{s}Price{i}" for s in ("Bid", "Ask")
                                                 for i in (3, 4, 5)}
    assert q["BidPrice2"] == 3498.0 and q["Volume"] == 0


def test_volume_zero_clears_the_callers_own_dict(desk):
    t = tick("rb2601", volume=0, levels=4)
    assert desk.api._volume_zero(t) is t
    assert math.isnan(t["LastPrice"]) and math.isnan(t["AskPrice5"]) and t["AskPrice4"] == 3504.0
    with pytest.raises(KeyError):
        desk.api._volume_zero({"Volume": 0})


@pytest.mark.parametrize("volume, cleared", [
    (0, True), (0.0, True), (-0.0, True), (False, True), (decimal.Decimal(0), True),
    ("0", False), (None, False), ("x", False), (-1, False), (math.nan, False),
])
def test_a_volume_counts_as_none_when_it_equals_zero(desk, volume, cleared):
    t = tick("rb2601", volume=5, levels=5)
    t.update(Volume=volume, BidVolume2=volume)
    assert desk.api._volume_zero(t) is t
    for key in ("LastPrice", "Turnover", "BidPrice2"):
        assert math.isnan(t[key]) is cleared, key
    assert t["AskPrice2"] == tick("rb2601", volume=5, levels=5)["AskPrice2"]


SPREAD = "SP m2601&m2605"


def test_a_spread_follows_its_legs(desk):
    # No leg quoted yet: the spread keeps the last price it came with.
    desk.put(tick(SPREAD, last=7.0))
    (push,), _ = desk.flush()
    assert push["quote"]["LastPrice"] == 7.0 and push["quote"]["ins_class"] == "COMB"
    desk.put(tick("m2601", last=2900.0))
    desk.put(tick("m2605", last=2850.0))
    pushes, _ = desk.flush()
    # Each leg's quote is followed by the spread it moved, once the other leg is quoted.
    assert [p["quote"]["InstrumentID"] for p in pushes] == ["m2601", "m2605", SPREAD]
    assert pushes[2]["quote"]["LastPrice"] == 50.0
    desk.put(tick("m2601", last=2910.0, volume=101))
    pushes, md = desk.flush()
    assert [(p["quote"]["InstrumentID"], p["quote"]["LastPrice"]) for p in pushes] == \
        [("m2601", 2910.0), (SPREAD, 60.0)]
    assert [q["InstrumentID"] for q in md] == ["m2601"]
    # A leg's last price outside its own limits leaves the spread without a last price.
    desk.put(tick("m2605", last=2850.0, volume=101, UpperLimitPrice=2800.0))
    pushes, _ = desk.flush()
    assert math.isnan(pushes[1]["quote"]["LastPrice"])
    assert math.isnan(desk.api._Quote[SPREAD]["LastPrice"])
    # A spread's own tick takes its last price from its legs as they stand.
    desk.put(tick(SPREAD, last=7.0, volume=5))
    desk.put(tick("m2605", last=2850.0, volume=102))
    pushes, _ = desk.flush()
    got = [(p["quote"]["InstrumentID"], p["quote"]["LastPrice"]) for p in pushes]
    assert got[0][0] == SPREAD and math.isnan(got[0][1])
    assert got[1:] == [("m2605", 2850.0), (SPREAD, 60.0)]


def test_a_held_instrument_pushes_position_and_funds_before_its_quote(desk):
    desk.api._Position = {"rb2601": position(long=2, open_long=3400.0)}
    desk.put(tick("rb2601", last=3500.0))
    pushes, _ = desk.flush()
    assert [next(iter(p)) for p in pushes] == ["pos", "account", "quote"]
    assert pushes[0]["pos"]["rb2601"]["float_profit_long"] == 2000.0
    assert pushes[1]["account"] == desk.api._AccountDict
    # An instrument without a cached position is quoted only.
    desk.put(tick("rb2605"))
    pushes, _ = desk.flush()
    assert [next(iter(p)) for p in pushes] == ["quote"]


def test_ticks_that_cannot_be_completed_are_passed_over_with_a_log_line(desk):
    desk.put(tick("zz9999"))
    desk.put(tick("zz9999", volume=7))
    desk.put(tick("SP rb2601&m2605&x"))
    desk.put(42, native=False)
    pushes, md = desk.flush()
    assert pushes == [] and md == [] and desk.api.newquote.is_alive()
    text = log_text(desk.api)
    assert text.count("行情zz9999无法处理,已跳过:合约不在合约表中") == 1
    assert "行情SP rb2601&m2605&x无法处理,已跳过:套利合约代码不是两条腿" in text
    assert "行情队列收到无法处理的数据,已忽略:42" in text
    assert "zz9999" not in desk.api._Quote


def funds_queries(api):
    return [r for r in api._ReqID.values() if r["reqfuncname"] == "ReqQryTradingAccount"]


def test_the_funds_are_asked_for_again_once_per_interval_while_ticks_come(session, exchange):
    desk = Desk(session, exchange)
    desk.log_in()
    before = len(funds_queries(desk.api))
    desk.put(tick("rb2601"))
    desk.flush()
    assert len(funds_queries(desk.api)) == before  # within the interval of the login
    _coretest.settings.funds_query_interval = 0.0
    desk.put(tick("rb2601", volume=101))
    desk.put(tick("rb2601", volume=101))  # dropped: asks nothing
    desk.flush()
    asked = funds_queries(desk.api)[before:]
    # The stored tick asks; so does the marker tick, but its query is the one still waiting on
    # the queue (the authentication on the road is never answered here): it adds nothing.
    assert len(asked) == 1
    assert all(r["no_back"] is True and r["no_log"] is True for r in asked)
    # Once the sender has taken it, the next tick asks again.
    desk.api._sendReqQryqueue.clear()
    desk.put(tick("rb2601", volume=102))
    desk.flush()
    assert len(funds_queries(desk.api)[before:]) == 2


def test_ticks_before_the_first_login_wait_and_the_newest_of_each_while_logged_out_too(
        session, exchange):
    desk = Desk(session, exchange)
    desk.put(tick("rb2601", volume=1))
    desk.log_in()
    (push,), _ = desk.flush()
    assert push["quote"]["Volume"] == 1
    desk.api._is_login = False
    for t in (tick("rb2601", volume=2), tick("m2601", volume=5, last=2900.0),
              tick("rb2601", volume=3), tick("m2601", volume=6, last=2900.0),
              tick("rb2601", volume=4)):
        desk.put(t)
    desk.put(tick("m2605", volume=7, last=2850.0), native=False)
    desk.put(42, native=False)  # not a tick: dropped while logged out
    # All taken: the thread waits for the login, holding what it kept.
    assert wait_for(lambda: desk.api._quote_queue.empty() and in_timed_wait(desk.api.newquote))
    desk.api._is_login = True
    pushes, md = desk.flush()
    # The newest of each instrument, in the order the instruments first came.
    assert [(p["quote"]["InstrumentID"], p["quote"]["Volume"]) for p in pushes] == \
        [("rb2601", 4), ("m2601", 6), ("m2605", 7)]
    assert md == [p["quote"] for p in pushes] and desk.api._Quote["rb2601"]["Volume"] == 4
    assert "无法处理的数据" not in log_text(desk.api)


@pytest.mark.parametrize("state", ["before login", "logged in", "logged out", "holding ticks"])
@pytest.mark.parametrize("end", ["stop item", "Release"])
def test_the_stop_item_and_release_end_the_thread_in_every_state(session, exchange, state, end):
    desk = Desk(session, exchange)
    if state != "before login":
        desk.log_in()
    if state in ("logged out", "holding ticks"):
        desk.api._is_login = False
    if state == "holding ticks":
        desk.put(tick("rb2601", volume=2))
        assert wait_for(lambda: desk.api._quote_queue.empty() and
                        in_timed_wait(desk.api.newquote))
    if end == "Release":
        desk.api.Release()
    else:
        desk.api._quote_queue.put("exception")
    assert desk.api.newquote.join(5.0) and not desk.api.newquote.is_alive()


def test_unsubscribed_instruments_are_dropped(session, exchange):
    subs = linkwell.ThreadChan()
    desk = Desk(session, exchange, Subscribequeue=subs)
    desk.log_in()
    desk.put(tick("rb2601"))
    desk.flush()
    desk.api._Reqqueue.put({"UnSubscribe": ["rb2601"]})
    assert subs.get(timeout=5.0) == {"UnSubscribe": ["rb2601"]}
    assert wait_for(lambda: "rb2601" in desk.api._UnsubQuote)
    desk.put(tick("rb2601", volume=5))
    pushes, md = desk.flush()
    assert pushes == md == [] and "rb2601" not in desk.api._Quote
