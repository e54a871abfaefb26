"""Fills and marking as the strategy sees them through the session: what a fill and a marked quote
push and in which order, the order entry's answer and its mark on the request, and a refusal."""

import os
from datetime import timedelta

import polars as pl
import pytest

from live_session import wait_for
from session_kit import BALANCE, INSTRUMENTS, T0, Engine, order, row


def kinds(events):
    return [next(k for k in e if k != "return") for e in events]


def test_a_fill_pushes_position_funds_order_trade_and_answers_the_order(run):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    r.events()  # the construction's three
    answers = []

    def buy(quote):
        # The marked quote's position and funds came before the quote itself.
        assert kinds(r.events()) == ["pos", "account"]
        request = dict(reqfuncname="insert_order", ReqID=1, **order(quote, "Buy", "Open", 2))
        r.req.put(request)
        answers.append(r.chans["ans_queue"].get(timeout=5))
        assert request["wait_return"] is True

    r.quotes(buy)
    (order_id, record), = ((k, v) for k, v in answers[0][1].items())
    assert answers[0]["return"] is True
    assert record["InstrumentID"] == "rb2610" and record["VolumeTraded"] == 2
    assert record["LimitPrice"] == 3500.0 and record["Direction"] == "0"
    pos, funds, placed, traded = r.events()
    assert kinds([pos, funds, placed, traded]) == ["pos", "account", "order", "trade"]
    assert pos["pos"]["rb2610"]["pos_long"] == 2 and pos["pos"]["rb2610"]["pos_long_today"] == 2
    assert funds["account"]["CurrMargin"] == 7000.0 and funds["account"]["Commission"] == 6.0
    assert funds["account"]["Balance"] == BALANCE - 6.0
    assert list(placed["order"]) == [order_id]
    (trade,) = traded["trade"].values()
    assert trade["Volume"] == 2 and trade["Price"] == 3500.0
    assert trade["TradeDate"] == T0.strftime("%Y%m%d")


def test_a_refused_order_is_answered_with_its_message_and_books_nothing(run):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    answers = []

    def too_big(quote):
        answers.append(r.request("insert_order", **order(quote, "Buy", "Open", 1000)))

    r.quotes(too_big)
    (message,) = answers
    assert isinstance(message, str)
    assert "-报单:可用资金不足,可用资金:100000.0,下单保证金/权利金" in message
    assert "'wait_return': True" in message and message.endswith("}\n")
    assert r.api._OrderDict == {} and r.api._Position["rb2610"]["pos_long"] == 0
    assert "order" not in kinds(r.events())


def test_an_order_record_carries_its_win_and_profit_everywhere_it_is_shown(run):
    """Open 2 long at 3500, close 1 at 3510 (a gain), close 1 at 3495 (a loss): the answer, the
    "order" event, the order book and order.csv all show each order's outcome."""
    rows = [row("rb2610", T0 + timedelta(seconds=i), last)
            for i, last in enumerate([3500.0, 3510.0, 3495.0])]
    r = run(Engine([rows]))
    steps = [("Buy", "Open", 2), ("Sell", "CloseToday", 1), ("Sell", "CloseToday", 1)]
    answers, events = [], []

    def trade(quote):
        direction, offset, volume = steps.pop(0)
        r.events()
        answers.append(r.request("insert_order", **order(quote, direction, offset, volume)))
        assert isinstance(answers[-1], dict), answers[-1]
        events.append(next(e["order"] for e in r.events() if "order" in e))

    r.quotes(trade)
    expected = [(None, 0.0), (1, 100.0), (-1, -50.0)]
    for answer, event, (win, profit) in zip(answers, events, expected):
        ((order_id, record),) = answer.items()
        assert (record["win"], record["profit"]) == (win, profit)
        assert (event[order_id]["win"], event[order_id]["profit"]) == (win, profit)
        assert (r.api._OrderDict[order_id]["win"], r.api._OrderDict[order_id]["profit"]) == (
            win, profit)
        assert list(record)[-2:] == ["win", "profit"]
    path = f"{r.api._logfile}/order.csv"
    assert wait_for(lambda: os.path.exists(path) and pl.read_csv(path).height == 3)
    table = pl.read_csv(path)
    assert table["win"].to_list() == [None, 1, -1]
    assert table["profit"].to_list() == [0.0, 100.0, -50.0]
    assert r.api._OrderData["win"].to_list() == [None, 1, -1]


def test_an_order_file_of_opening_fills_only_still_has_the_win_column(run):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    r.quotes(lambda quote: r.request("insert_order", **order(quote, "Buy", "Open")))
    path = f"{r.api._logfile}/order.csv"
    assert wait_for(lambda: os.path.exists(path) and pl.read_csv(path).height == 1)
    table = pl.read_csv(path)
    assert table["win"].to_list() == [None] and table["profit"].to_list() == [0.0]


def test_text_utf8_cannot_hold_is_answered_not_raised(run):
    # A lone surrogate in the instrument is an unknown instrument; in the direction or offset it
    # is text like any other the checks read: the answer is a refusal or an order, never an error.
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    answers = {}

    def odd(quote):
        for field in ("InstrumentID", "ExchangeID", "Direction", "Offset"):
            request = order(quote, "Buy", "Open")
            request[field] = "rb\ud800"
            answers[field] = r.api.insert_order(request)

    r.quotes(odd)
    assert "不支持的合约rb\\ud800" in answers["InstrumentID"]
    assert all(isinstance(a, (str, dict)) for a in answers.values())


def test_text_utf8_cannot_hold_goes_with_an_order_that_never_reads_it(run):
    # A text ReqID and a key of the strategy's own: the order fills, answered under the ReqID.
    odd = "\ud800"
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    answers, direct = [], []

    def buy(quote):
        r.req.put(dict(order(quote, "Buy", "Open"), reqfuncname="insert_order", ReqID=odd,
                       note=odd))
        answers.append(r.chans["ans_queue"].get(timeout=5))
        direct.append(r.api.insert_order(dict(order(quote, "Buy", "Open"), note=odd)))

    r.quotes(buy)
    (answer,) = answers
    assert list(answer) == [odd, "return"]
    assert [o["VolumeTraded"] for o in answer[odd].values()] == [1]
    assert [o["VolumeTraded"] for o in direct[0].values()] == [1]


# The live order entry's refusal of its parameters, showing the instrument record the engine gave
# (no volume bounds) and the quote's day limits.
BAD_PARAMETERS = (" -报单失败,输入参数不合法,价格:3500.0,数量:1,最小限价单数量:0,最大限价单数量:0,"
                  "最小市价单数量:0, 最大市价单数量:0, ,跌停价:3200.0,涨停价:3800.0,价格最小跳:1.0,"
                  "交易方向:{},开平:Open,合约交易所:SHFE")


@pytest.mark.parametrize("direction, exchange, lots", [
    ("Buy", "SHFE", {"pos_long": 1, "pos_short": 0}),
    ("Sell", "SHFE", {"pos_long": 0, "pos_short": 1}),
    # Any other word names no side: refused as the live session refuses it, never filled as
    # a sell.
    ("buy", "SHFE", None), ("Long", "SHFE", None), ("SELL", "SHFE", None), ("", "SHFE", None),
    (0, "SHFE", None), (None, "SHFE", None),
    # Nor is an order filled on an exchange that does not list its instrument.
    ("Buy", "DCE", None), ("Sell", "shfe", None), ("Buy", "", None),
])
def test_an_order_trades_the_side_its_direction_names_or_is_refused(run, direction, exchange,
                                                                     lots):
    r = run(Engine([[row("rb2610", T0, 3500.0)]]))
    answers = []
    r.quotes(lambda quote: answers.append(r.request(
        "insert_order", **dict(order(quote, direction, "Open"), ExchangeID=exchange))))
    (answer,) = answers
    held = {k: r.api._Position["rb2610"][k] for k in ("pos_long", "pos_short")}
    if lots is None:
        assert isinstance(answer, str)
        assert answer[answer.index(" -"):] == BAD_PARAMETERS.format(direction)
        assert held == {"pos_long": 0, "pos_short": 0}
        assert r.api._OrderDict == {} and r.api._TradeDict == {}
        assert "order" not in kinds(r.events())
    else:
        (record,) = answer.values()
        assert record["VolumeTraded"] == 1 and record["Direction"] == "01"[direction == "Sell"]
        assert held == lots


REFUSED_WITHOUT_EXCHANGE = BAD_PARAMETERS.format("buy")[:-len("SHFE")]


@pytest.mark.parametrize("listed, sent, direction, close, refusal", [
    ({"ExchangeID": "SHFE"}, "SHFE", "Buy", "CloseToday", None),
    ({"ExchangeID": "SHFE"}, "DCE", "Buy", "CloseToday", BAD_PARAMETERS.format("Buy")),
    # The exchange is not a field a backtest needs: an instrument whose information names none
    # takes an order on the exchange it is sent to, whichever. A close takes the oldest lots
    # whatever its word, as off SHFE: "Close" takes today's lot when there is no other.
    ({}, "SHFE", "Buy", "Close", None),
    ({"ExchangeID": ""}, "SHFE", "Buy", "Close", None),
    ({}, "DCE", "Buy", "CloseToday", None),
    ({}, "", "Buy", "Close", None),
    # Its side is still checked.
    ({}, "SHFE", "buy", "Close", REFUSED_WITHOUT_EXCHANGE),
], ids=["its-own", "another", "none-named", "named-empty", "none-named-dce", "none-named-none",
        "none-named-no-side"])
def test_an_order_on_its_instruments_exchange_or_on_any_when_it_names_none(
        run, listed, sent, direction, close, refusal):
    info = {k: v for k, v in INSTRUMENTS["rb2610"].items() if k != "ExchangeID"} | listed
    r = run(Engine([[row("rb2610", T0, 3500.0), row("rb2610", T0 + timedelta(seconds=1),
                                                    3510.0)]],
                   instruments={"rb2610": info}))
    answers = []

    def trade(quote):
        # In on the first quote, out again on the second.
        side, offset = (direction, "Open") if not answers else ("Sell", close)
        answers.append(r.request("insert_order", **dict(order(quote, side, offset),
                                                        ExchangeID=sent)))
        if len(answers) == 2:
            answers[-1] = (answers[-1], r.api.get_position("rb2610")["pos_long"])

    r.quotes(trade)
    opened, (closed, left) = answers
    if refusal is not None:
        assert opened[opened.index(" -"):] == refusal
        assert r.api._TradeDict == {} and left == 0
        return
    # Opened and closed again on the exchange the order named, as sent.
    assert isinstance(opened, dict), opened
    (o,) = opened.values()
    (c,) = closed.values()
    assert (o["VolumeTraded"], c["VolumeTraded"], left) == (1, 1, 0)
    assert [t["ExchangeID"] for t in r.api._TradeDict.values()] == [sent, sent]
