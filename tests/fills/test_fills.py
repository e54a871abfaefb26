"""Fills on the paper exchange booked by the session's trade consumer: after each step the
session's own details, positions and funds equal the exchange's; the consumer pushes the
positions, then the funds, then the trades; the trade and detail files are written."""

import pytest

from fill_account import EARLIER
from fill_helpers import (Events, book_file, details_match, exchange_details, exchange_sides, place,
                          same_funds, session_details, session_sides, settled)
from live_session import USER, as_dict, log_text, wait_for

# Each step: (direction, offset, lots), then the lots held (side, age) after it. Three lots are
# held from an earlier day; the first step buys two today.
STEPS = {
    # A plain close on Shanghai takes earlier lots only: a partial close of them, and at the end
    # the close of the rest of them.
    "SHFE": ("rb2601", [
        ("Buy", "Open", 2, {("long", "today"): 2, ("long", "his"): 3}),
        ("Sell", "Close", 1, {("long", "today"): 2, ("long", "his"): 2}),
        ("Sell", "CloseToday", 1, {("long", "today"): 1, ("long", "his"): 2}),
        ("Sell", "Close", 2, {("long", "today"): 1}),
    ]),
    # Dalian closes the oldest lots first, whatever the close flag says.
    "DCE": ("m2605", [
        ("Buy", "Open", 2, {("long", "today"): 2, ("long", "his"): 3}),
        ("Sell", "Close", 1, {("long", "today"): 2, ("long", "his"): 2}),
        ("Sell", "CloseToday", 1, {("long", "today"): 2, ("long", "his"): 1}),
        ("Sell", "Close", 2, {("long", "today"): 1}),
    ]),
}


def trade_ids_of(api, oid):
    with api.data_lock:
        order = api._OrderDict[oid]
        return [k for k, t in api._TradeDict.items()
                if t["OrderSysID"] == order["OrderSysID"] and t["ExchangeID"] == order["ExchangeID"]]


@pytest.mark.parametrize("exchange_id", list(STEPS))
def test_each_fill_leaves_the_books_equal_to_the_exchanges(start, exchange, exchange_id):
    iid, steps = STEPS[exchange_id]
    api = start()
    events = Events(api)
    assert session_details(api) == exchange_details(exchange)
    trades = len(api._TradeDict)
    for step, (direction, offset, lots, held) in enumerate(steps):
        if step == 0:
            # The funds answers the first fill asks for come after its booking: the consumer
            # pushes its own funds (a funds answer applied first leaves the funds to it).
            exchange.withhold_answer("ReqQryTradingAccount", times=3)
        oid = place(api, exchange, iid, direction, offset, lots)
        trades += 1
        assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "0")
        assert wait_for(lambda: len(trade_ids_of(api, oid)) == 1)
        (trade_id,) = trade_ids_of(api, oid)
        # pos -> account -> trade, from the consumer's own thread
        own_pos, account, at = events.booking_of(trade_id, iid)
        exchange.release_answers("ReqQryTradingAccount")
        assert own_pos and own_pos[-1] < at, (direction, offset)
        if step == 0:
            assert own_pos[-1] < account < at
            pushed = events.seen[account]["account"]
            theirs = as_dict(exchange.funds(USER))
            # Its own commission, to the cent (each trade's is rounded to cents).
            assert pushed["Commission"] == pytest.approx(theirs["Commission"], abs=0.01)
        assert settled(api, exchange, trades), (direction, offset)
        # The booking itself, not a query's answer: the details are the session's own.
        details_match(api, exchange)
        assert session_sides(api, iid) == exchange_sides(exchange, iid) == held
        assert same_funds(api._AccountDict, as_dict(exchange.funds(USER)))
        # Whichever of the order's return and its trade came first, the order gets its price.
        assert wait_for(lambda: api._OrderDict[oid].get("trade_price") == api._TradeDict[
            trade_id]["Price"])
    assert wait_for(lambda: all(t.strip() in book_file(api, "trade.csv")
                                for t in (trade_id,)) and EARLIER in book_file(
        api, "positiondetailtrade.csv"))
    assert "未找到对应委托单" not in log_text(api)


def test_the_day_replayed_to_a_restarted_session_changes_nothing(start, exchange):
    first = start()
    for iid, steps in STEPS.values():
        for direction, offset, lots, _ in steps[:3]:
            oid = place(first, exchange, iid, direction, offset, lots)
            assert wait_for(lambda: filled(first, oid))
    assert settled(first, exchange, 6)
    # Restart mode: the private flow replays every return of the day to the new session.
    second = start(PrivateTopic=0)
    # The trade channel keeps its order: once a later fill is booked, the replay is handled.
    oid = place(second, exchange, "rb2601", "Buy", "Open", 1)
    assert wait_for(lambda: filled(second, oid))
    for api in (first, second):
        assert settled(api, exchange, 7)
        details_match(api, exchange)
        # The position record is booked just after the details and the funds.
        assert wait_for(lambda: {iid: session_sides(api, iid) for iid in ("rb2601", "m2605")} == {
            iid: exchange_sides(exchange, iid) for iid in ("rb2601", "m2605")})
    # The account's one log: the first session booked seven fills, the restarted one only the
    # new fill, none of the replayed six.
    assert log_text(second).count(" -收到成交回报:") == 6 + 1 + 1


def filled(api, oid):
    with api.data_lock:
        order = api._OrderDict[oid]
        return order["OrderStatus"] == "0" and order.get("trade_price", 0) != 0
