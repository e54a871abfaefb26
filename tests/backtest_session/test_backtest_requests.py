"""The backtest's request dispatcher: one channel for requests and orders, answers on
"ans_queue" in order, subscriptions passed on, and a failing request answered with its error
while the dispatcher goes on."""

import math
import time

import pytest

from velmora import linkwell

from session_kit import T0, Engine, order, row


def ready(r):
    assert r.chans["ans_queue"].get(timeout=5) is True


def test_requests_put_before_the_object_is_ready_are_answered_in_order(run):
    req = linkwell.ThreadChan()
    for i in range(3):
        req.put({"reqfuncname": "get_account", "ReqID": i})
    r = run(Engine([]), req=req)
    ready(r)
    answers = [r.chans["ans_queue"].get(timeout=5) for _ in range(3)]
    assert [list(a)[0] for a in answers] == [0, 1, 2]
    assert answers[0][0]["Balance"] == 100000.0 and answers[0]["return"] is True


def test_the_stop_item_ends_the_dispatcher_and_nothing_behind_it_is_served(run):
    r = run(Engine([]))
    ready(r)
    r.req.put("exception")
    r.req.put({"reqfuncname": "get_account", "ReqID": 1})
    r.api.reqoperation.join(5)
    assert not r.api.reqoperation.is_alive()
    time.sleep(0.05)
    assert r.chans["ans_queue"].empty()


def test_unknown_names_get_no_answer_and_failures_are_answered(run):
    r = run(Engine([]))
    ready(r)
    for name in ("get_acount", "GET_ACCOUNT", 7):
        r.req.put({"reqfuncname": name, "ReqID": "lost"})
    # A leg without a quote: the error's text is the answer, and the next request is served.
    failed = r.request("spread_price", leg1="rb2610", leg2="m2609")
    assert isinstance(failed, str) and "KeyError" in failed and "rb2610" in failed
    missing = r.request("get_account_ctp")  # the live name answers the backtest's funds
    assert missing["Balance"] == 100000.0
    assert "撤单" in r.request("cancel_order", order_id="1")
    assert r.chans["ans_queue"].empty()


def test_the_funds_answer_is_a_snapshot(run):
    rows = [[row("rb2610", T0, 3500.0)], [row("m2609", T0, 3000.0)]]
    r = run(Engine(rows))
    ready(r)
    before = r.request("get_account")

    def trade(quote):
        if quote["InstrumentID"] == "rb2610":
            request = order(quote, "Buy", "Open")
            answer = r.request("insert_order", **request)
            assert isinstance(answer, dict), answer

    r.quotes(trade)
    assert before["CurrMargin"] == 0.0 and r.request("get_account")["CurrMargin"] == 3500.0


def test_subscriptions_pass_on_and_unsubscriptions_only_for_quoted_instruments(run):
    sub = linkwell.ThreadChan()
    r = run(Engine([]), subscribe=sub)
    ready(r)
    asked = {"Subscribe": ["x"], "other": 1}
    r.req.put(asked)
    assert sub.get(timeout=5) is asked
    r.api._Quote = {"rb2610": {"InstrumentID": "rb2610"}, "sp1": {"InstrumentID": "sp1"}}
    # rb2610 is held (every engine instrument has a position); unknown is not quoted.
    r.req.put({"UnSubscribe": ["rb2610", "unknown", "sp1", "sp1"]})
    assert sub.get(timeout=5) == {"UnSubscribe": ["sp1", "sp1"]}
    r.request("get_account")  # served after the unsubscription
    assert list(r.api._Quote) == ["rb2610"] and r.api._UnsubQuote == {"sp1"}
    r.req.put({"UnSubscribe": ["rb2610"]})
    r.request("get_account")
    assert sub.empty() and r.chans["ans_queue"].empty()


def test_without_a_subscription_channel_subscriptions_are_dropped(run):
    r = run(Engine([]))
    ready(r)
    r.api._Quote = {"sp1": {"InstrumentID": "sp1"}}
    r.req.put({"Subscribe": ["x"]})
    r.req.put({"UnSubscribe": ["sp1"]})
    r.request("get_account")
    assert list(r.api._Quote) == ["sp1"] and r.api._UnsubQuote == set()


def test_a_spread_of_leg_records_without_a_key_raises_keyerror(run):
    api = run(Engine([]), own_quotes=False).api
    leg = {k: v for k, v in row("rb2610", T0, 3500.0).items()
           if k.startswith(("Ask", "Bid", "Last", "Lower", "Upper"))}
    leg.update({f"{side}{kind}{n}": 0 for side in ("Ask", "Bid") for kind in ("Price", "Volume")
                for n in range(2, 6)})
    assert api.spread_price(leg, leg)["LastPrice"] == 0.0
    for key in ("BidVolume3", "LastPrice", "UpperLimitPrice"):
        with pytest.raises(KeyError, match=key):
            api.spread_price(leg, {k: v for k, v in leg.items() if k != key})


def test_a_leg_given_by_its_id_is_refused_by_name(run):
    api = run(Engine([]), own_quotes=False).api
    with pytest.raises(TypeError, match="^quote_leg1 must be the leg's quote record .*, got str$"):
        api.spread_price("rb2610", "m2609")


def test_a_nan_volume_of_leg_two_leaves_leg_ones_volume(run):
    api = run(Engine([]), own_quotes=False).api
    leg1 = {k: v for k, v in row("rb2610", T0, 3500.0).items()
            if k.startswith(("Ask", "Bid", "Last", "Lower", "Upper"))}
    leg1.update({f"{side}{kind}{n}": n for side in ("Ask", "Bid") for kind in ("Price", "Volume")
                 for n in range(2, 6)})
    leg2 = dict(leg1, AskVolume1=1, BidVolume1=math.nan, AskVolume3=math.nan, BidVolume3=0)
    got = api.spread_price(leg1, leg2)
    # Leg one's ask volume against leg two's NaN bid: leg one's; the other figures as ever.
    assert (got["AskVolume1"], got["BidVolume1"]) == (5, 1)
    assert (got["AskVolume3"], got["BidVolume3"]) == (0, 3)
    assert got["LastPrice"] == 0.0 and math.isnan(leg2["BidVolume1"])
