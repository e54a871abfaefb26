"""MdApi beside TraderApi: unsubscription answers, and ticks reaching the trading side's quote
thread through the channels they share."""

import pytest

from velmora import linkwell, paper
from velmora.demo import account
from velmora.libs import korvane

from live_session import SHORT, first_items, in_timed_wait, shortened, stop, wait_for

BROKER, USER, PASSWORD = "4400", "u1", "pw"


@pytest.fixture(autouse=True)
def quick():
    yield from shortened(dict(SHORT, flow_control_window=0.01))


@pytest.fixture
def exchange():
    ex = paper.Exchange(account.TRADING_DAY)
    ex.add_account(BROKER, USER, PASSWORD)
    yield ex
    ex.close()


@pytest.fixture
def md_api(exchange):
    """md_api(tmp_path, **kw): a logged-in MdApi on the exchange; released after the test, so it
    stops reconnecting once the exchange closes and logs nothing into later tests."""
    made = []

    def make(tmp_path, **kw):
        ans = linkwell.ThreadChan()
        api = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[exchange.open_md_front().address],
                            Notify={"ans_queue": ans}, flowfile=str(tmp_path), **kw)
        made.append(api)
        assert ans.get(timeout=5) is True
        return api

    yield make
    for api in made:
        api.Release()


def test_an_unsubscription_answer_removes_the_instrument(exchange, md_api, tmp_path):
    quotes = linkwell.ThreadChan()
    api = md_api(tmp_path, Subscribequeue=linkwell.ThreadChan(), quote_queue=quotes)
    api.SubscribeMarketData(["a", "b"])
    for i in ("a", "b"):
        exchange.publish(dict(InstrumentID=i, LastPrice=10.0, Volume=1))
        assert quotes.get(timeout=2)["InstrumentID"] == i
    # A direct unsubscription leaves the tables alone; the front's answer takes "a" out.
    api.UnSubscribeMarketData(["a"])
    assert wait_for(lambda: list(api._Quote) == ["b"])
    assert api._UnsubQuote == set()
    # The front's answers, in order: the subscription's two, the unsubscription's one; a
    # reconnect adds its own after them.
    notes = first_items(api._RoadOne, 3)
    assert [n["bIsLast"] for n in notes] == [False, True, True]
    # The front sends "a" no more; "b" still ticks.
    exchange.publish(dict(InstrumentID="a", LastPrice=11.0, Volume=2))
    exchange.publish(dict(InstrumentID="b", LastPrice=11.0, Volume=2))
    assert quotes.get(timeout=2)["InstrumentID"] == "b" and quotes.empty()


def test_ticks_reach_the_trading_side_which_marks_positions_and_funds(exchange, md_api,
                                                                     tmp_path):
    account.load(exchange, USER)
    quotes, subs = linkwell.ThreadChan(), linkwell.ThreadChan()
    rtn, ans = linkwell.ThreadChan(), linkwell.ThreadChan()
    md = md_api(tmp_path / "md", Subscribequeue=subs, quote_queue=quotes)
    trader = korvane.TraderApi(
        BROKER, USER, PASSWORD, AuthCode="code",
        TradeFrontAddr=[exchange.open_trader_front().address], Reqqueue=linkwell.ThreadChan(),
        Orderqueue=linkwell.ThreadChan(), Subscribequeue=subs, quote_queue=quotes,
        Notify={"rtn_queue": rtn, "ans_queue": ans}, flowfile=str(tmp_path / "td"))
    try:
        assert ans.get(timeout=20) is True
        # The trading side asks for its held instruments; the market-data side subscribes them.
        assert wait_for(lambda: "rb2601" in md._Quote and "m2605" in md._Quote)
        rb = next(q for q in account.quotes() if q["InstrumentID"] == "rb2601")
        exchange.publish(dict(rb, LastPrice=3600.0, Volume=101, UpdateTime="09:31:00"))
        assert wait_for(lambda: trader._Quote.get("rb2601", {}).get("LastPrice") == 3600.0)

        def profit(p):
            return p["position_profit_long"] == \
                pytest.approx((3600.0 - p["position_price_long"]) * p["pos_long"] * 10)
        assert wait_for(lambda: profit(trader.get_position()["rb2601"]))
        events = []
        while not rtn.empty():
            events.append(rtn.get_nowait())
        pos = [e["pos"]["rb2601"] for e in events if "rb2601" in e.get("pos", {})]
        funds = [e["account"] for e in events if "account" in e]
        assert pos and profit(pos[-1]) and pos[-1]["pos_long"] == 5
        assert funds and funds[-1]["PositionProfit"] == trader._AccountDict["PositionProfit"]
    finally:
        stop(trader)
        subs.put("exception")


HELD = ["rb2601", "au2602", "m2605", "m2601", "SR601", "IF2601", "sc2602"]
NOT_HELD = ["a2601", "a2605", "y2601"]
MARKER = "y2605"


def test_the_newest_ticks_while_the_trading_session_is_logged_out_are_booked_at_its_login(
        exchange, md_api, tmp_path):
    account.load(exchange, USER)
    quotes, subs, req = linkwell.ThreadChan(), linkwell.ThreadChan(), linkwell.ThreadChan()
    rtn, pushed, ans = linkwell.ThreadChan(), linkwell.ThreadChan(), linkwell.ThreadChan()
    md = md_api(tmp_path / "md", Subscribequeue=subs, quote_queue=quotes)
    td_front = exchange.open_trader_front()
    trader = korvane.TraderApi(
        BROKER, USER, PASSWORD, AuthCode="code", TradeFrontAddr=[td_front.address], Reqqueue=req,
        Orderqueue=linkwell.ThreadChan(), Subscribequeue=subs, quote_queue=quotes,
        Notify={"rtn_queue": rtn, "quote_queue": pushed, "ans_queue": ans},
        flowfile=str(tmp_path / "td"))
    try:
        assert ans.get(timeout=20) is True
        ids = HELD + NOT_HELD
        req.put({"Subscribe": NOT_HELD + [MARKER]})
        assert wait_for(lambda: all(i in trader._Quote for i in ids + [MARKER]), timeout=10)
        before = {i: trader._Quote[i]["Volume"] for i in ids}
        # The trading front drops; its next connection stays logged out until the test lets its
        # authentication be answered.
        exchange.withhold_answer("ReqAuthenticate")
        td_front.drop_connections()
        assert wait_for(lambda: not trader._is_login)
        last = {q["InstrumentID"]: q for q in account.quotes()}
        newest = {}
        for n, i in enumerate(ids):
            for step in (1, 2):  # two ticks each: only the second is to be booked
                newest[i] = 100000 + 10 * n + step
                exchange.publish(dict(last[i], Volume=newest[i], UpdateTime=f"10:00:0{step}"))
        # Published last: once the market-data side has it, every tick before it is on the
        # trading side's channel.
        exchange.publish(dict(last[MARKER], Volume=999, UpdateTime="10:00:03"))
        assert wait_for(lambda: md._Quote[MARKER]["Volume"] == 999)
        assert wait_for(lambda: quotes.empty() and in_timed_wait(trader.newquote)), \
            "the quote thread does not wait for the login with what it took"
        assert {i: trader._Quote[i]["Volume"] for i in ids} == before
        while not pushed.empty():
            pushed.get_nowait()
        exchange.release_answers("ReqAuthenticate")
        assert ans.get(timeout=20) is True
        # Each instrument's newest tick is booked; the one before it is not.
        seen = []
        while {i for i, _ in seen} != set(ids):
            q = pushed.get(timeout=5)["quote"]
            if q["InstrumentID"] in newest:
                seen.append((q["InstrumentID"], q["Volume"]))
        assert sorted(seen) == sorted(newest.items())
        assert {i: trader._Quote[i]["Volume"] for i in ids} == newest
        assert {i: md._Quote[i]["Volume"] for i in ids} == newest
    finally:
        stop(trader)
        subs.put("exception")
