"""Replayed quotes marked into a backtest's books: the position's profits at each quote, the
margins held afresh on a new trading day, the funds recomputed from every position record, the
day rows and chart points, and a combination traded as an instrument of its own."""

import math

import pytest

from velmora.libs._coretest import backtest as bt

from backtest_books import BALANCE, DAY1, DAY2, at, bench, order, quote, refused

FUNDS = ["Balance", "Available", "PositionProfit", "float_profit", "CloseProfit", "CurrMargin",
         "Commission", "risk_ratio"]


def figures(funds):
    return {k: funds[k] for k in FUNDS}


def funds_of(balance, available, profit, close=0.0, margin=0.0, commission=0.0):
    return dict(Balance=balance, Available=available, PositionProfit=profit, float_profit=profit,
                CloseProfit=close, CurrMargin=margin, Commission=commission,
                risk_ratio=margin / balance)


def test_a_short_replay_by_hand():
    b = bench()
    # The first marked quote opens a day: a day row dated by the quote, nothing traded.
    m = b.tick(quote("rb2610", 3500.0, lower=3200.0, upper=3800.0), at(5, 9))
    assert figures(m["funds"]) == funds_of(BALANCE, BALANCE, 0.0)
    row = m["day_row"]
    assert (row["ctp_datetime"], row["TradingDay"], row["InstrumentID"], row["Direction"],
            row["CombOffsetFlag"], row["win"], row["profit"], row["Commission"],
            row["LimitPrice"], row["VolumeTraded"]) == \
        (at(5, 9), DAY1, "rb2610", "", "", None, 0.0, 0.0, 0.0, 0)
    assert m["chart"] == dict(current_datetime=at(5, 9), current_balance=BALANCE,
                              pre_balance=BALANCE, current_risk_ratio=0.0)

    fill = b.insert_order(order("rb2610", "Buy", "Open", 2, 3500.0, moment=at(5, 9, 0, 30)))
    assert figures(fill["funds"]) == funds_of(99994.0, 92994.0, 0.0, margin=7000.0,
                                              commission=6.0)
    assert fill["chart"] == dict(current_datetime=at(5, 9, 0, 30), current_balance=99994.0,
                                 pre_balance=BALANCE, current_risk_ratio=0.07)

    # Within the limits the last price marks; the day goes on without a row.
    m = b.tick(quote("rb2610", 3520.0, lower=3200.0, upper=3800.0), at(5, 9, 1))
    assert (m["position"]["float_profit_long"], m["position"]["position_profit_long"]) == \
        (400.0, 400.0)
    assert math.isnan(m["position"]["float_profit_short"])
    assert figures(m["funds"]) == funds_of(100394.0, 92994.0, 400.0, margin=7000.0,
                                           commission=6.0)
    assert m["day_row"] is None and m["chart"] is None

    # Above the upper limit the previous settlement price marks; a loss lowers Available too.
    m = b.tick(quote("rb2610", 3900.0, lower=3200.0, upper=3800.0, pre=3480.0), at(5, 9, 2))
    assert figures(m["funds"]) == funds_of(99594.0, 92594.0, -400.0, margin=7000.0,
                                           commission=6.0)

    # The night session opens the next trading day: today's lots turn into earlier ones, the
    # margins are held afresh at the open price, and a day row shows the run's funds.
    m = b.tick(quote("rb2610", 3550.0, day=DAY2, lower=3300.0, upper=3900.0), at(5, 21))
    p = m["position"]
    assert (p["pos_long"], p["pos_long_today"], p["pos_long_his"], p["margin_long"]) == \
        (2, 0, 2, 7000.0)
    assert figures(m["funds"]) == funds_of(100994.0, 92994.0, 1000.0, margin=7000.0,
                                           commission=6.0)
    assert (m["day_row"]["TradingDay"], m["day_row"]["Balance"], m["day_row"]["Commission"]) == \
        (DAY2, 100994.0, 0.0)
    assert m["funds"]["Commission"] == 6.0 and m["funds"]["PreBalance"] == BALANCE

    # SHFE's "Close" takes the earlier lots; the closed half of the profit and margin goes.
    fill = b.insert_order(order("rb2610", "Sell", "Close", 1, 3560.0, day=DAY2,
                                moment=at(5, 21, 1)))
    p = fill["position"]
    assert (p["pos_long"], p["pos_long_his"], p["position_profit_long"], p["margin_long"]) == \
        (1, 1, 500.0, 3500.0)
    assert (fill["win"], fill["profit"], fill["commission"]) == (1, 600.0, 3.0)
    assert figures(fill["funds"]) == funds_of(101091.0, 97091.0, 500.0, close=600.0,
                                              margin=3500.0, commission=9.0)

    # Rows: the start, two day rows and two fills, in the order they were appended.
    assert [(r["ctp_datetime"], r["CombOffsetFlag"]) for r in b.rows()] == [
        (None, ""), (at(5, 9), ""), (at(5, 9, 0, 30), "Open"), (at(5, 21), ""),
        (at(5, 21, 1), "Close")]


def test_margins_held_afresh_only_for_the_quote_that_opens_the_day():
    b = bench()
    b.tick(quote("m2609", 3000.0), at(5, 9))
    b.insert_order(order("m2609", "Buy", "Open", 2, 3000.0))
    b.insert_order(order("rb2610", "Sell", "Open", 1, 3600.0))
    # Margins changed by hand stand for margins taken at other prices.
    b.set_position("m2609", dict(margin_long=1.0, margin=1.0))
    b.set_position("rb2610", dict(margin_short=2.0, margin=2.0))
    # The same day: no margin is held afresh, CurrMargin stays as the last fill left it.
    m = b.tick(quote("m2609", 3010.0), at(5, 10))
    assert (m["position"]["margin"], m["funds"]["CurrMargin"]) == (1.0, 9600.0)
    m = b.tick(quote("m2609", 3010.0, day=DAY2), at(5, 21))
    # m2609 is held afresh; rb2610 keeps its margin until its own next new-day step.
    assert (m["position"]["margin_long"], m["position"]["margin"]) == (6000.0, 6000.0)
    assert m["funds"]["CurrMargin"] == 6002.0
    assert b.days() == (DAY2, DAY2)


def test_quotes_of_other_trading_days_alternating_write_a_row_each():
    b = bench()
    days = [DAY1, DAY2, DAY1, DAY2]
    rows = [b.tick(quote(i, 3500.0, day=d), at(5, 9, n))["day_row"]
            for n, (i, d) in enumerate(zip(["rb2610", "m2609"] * 2, days))]
    assert [r["TradingDay"] for r in rows] == days
    # The volumes never go back a day.
    assert b.days() == (DAY2, DAY2)


def test_a_quote_without_records_marks_nothing():
    b = bench()
    funds = b.funds()
    assert b.tick(quote("nope", 3500.0), at(5, 9)) is None
    assert b.funds() == funds and len(b.rows()) == 1
    assert b.days() == (None, None)


def test_flat_sides_show_no_profit_and_count_nothing():
    b = bench()
    b.insert_order(order("m2609", "Sell", "Open", 1, 3100.0))
    m = b.tick(quote("m2609", 3050.0), at(5, 9))
    p = m["position"]
    assert math.isnan(p["float_profit_long"]) and math.isnan(p["position_profit_long"])
    assert (p["float_profit_short"], m["funds"]["PositionProfit"]) == (500.0, 500.0)


def test_zero_balance_has_no_risk_ratio():
    b = bench()
    b.set_funds(dict(PreBalance=0.0))
    assert b.tick(quote("rb2610", 3500.0), at(5, 9))["funds"]["risk_ratio"] == 0.0
    b.set_funds(dict(PreBalance=-500.0, CurrMargin=100.0))
    m = b.tick(quote("rb2610", 3501.0), at(5, 9, 1))
    assert (m["funds"]["Balance"], m["funds"]["risk_ratio"]) == (-500.0, -0.2)


SPREAD = "SP m2609&m2611"


def test_a_combination_trades_as_an_instrument_of_its_own():
    b = bench()
    fill = b.insert_order(order(SPREAD, "Buy", "Open", 2, 5.0))
    p = fill["position"]
    # Its own margin ratio and fee, leg one's contract size; the legs hold nothing.
    assert (p["pos_long"], p["margin_rate_long"], p["margin_long"], fill["commission"]) == \
        (2, 0.05, 5.0, 4.0)
    assert b.position("m2609")["pos_long"] == b.position("m2611")["pos_short"] == 0
    assert b.trade_commission(SPREAD) == 4.0
    # Closed against its own position.
    assert b.insert_order(order(SPREAD, "Sell", "Close", 3, 6.0)) == \
        refused(":SP m2609&m2611多头平仓数量超过可用持仓量,可用:2")
    # Marked at its legs' spread quote: the long side at the spread's bid.
    levels = dict(lower=2800.0, upper=3200.0)
    b.quote(quote("m2609", 3000.0, BidPrice1=2999.0, AskPrice1=3001.0, **levels))
    b.quote(quote("m2611", 2990.0, BidPrice1=2989.0, AskPrice1=2991.0, **levels))
    m = b.tick(quote(SPREAD, 10.0, lower=-100.0, upper=100.0), at(5, 9))
    assert (m["position"]["float_profit_long"], m["funds"]["PositionProfit"]) == (60.0, 60.0)
    # Its margin is held afresh at its open price in its own ratio.
    assert m["position"]["margin_long"] == 5.0


@pytest.mark.parametrize("direction, held", [("Buy", "long"), ("Sell", "short")])
def test_options_margin_held_afresh_at_the_open_price(direction, held):
    b = bench()
    option = "m2609-C-3000"
    b.insert_order(order(option, direction, "Open", 2, 60.0))
    m = b.tick(quote(option, 80.0, lower=1.0, upper=500.0), at(5, 9))
    # A bought option its premium at the open price; a sold one its margin per contract.
    expected = 2 * 600.0 if held == "long" else 2 * 700.0
    assert m["position"]["margin_" + held] == expected
    sign = 1 if held == "long" else -1
    assert m["position"]["float_profit_" + held] == sign * 400.0


def test_a_spread_of_legs_of_different_sizes_is_marked_at_its_plain_spread_quote():
    """Legs of 10 and 5 a contract: the spread bought at its shown 5.0 is worth its shown bid 3.0
    on the next quote, (3 - 5) x 1 x 10, never leg two's price taken into leg one's size."""
    spread = "SP a2609&b2609"
    instruments = {
        "a2609": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=1.0, OpenRatioByMoney=0.1,
                      OpenRatioByVolume=0.0),
        "b2609": dict(ExchangeID="DCE", VolumeMultiple=5, PriceTick=1.0, OpenRatioByMoney=0.1,
                      OpenRatioByVolume=0.0),
        spread: dict(ExchangeID="DCE", ProductClass="3", VolumeMultiple=10, PriceTick=1.0,
                     OpenRatioByMoney=0.05, OpenRatioByVolume=0.0),
    }
    b = bt.Bench(instruments, BALANCE)
    levels = dict(lower=2800.0, upper=3200.0)
    b.quote(quote("a2609", 3000.0, BidPrice1=3000.0, AskPrice1=3002.0, **levels))
    b.quote(quote("b2609", 2996.0, BidPrice1=2995.0, AskPrice1=2997.0, **levels))
    for direction in ("Buy", "Sell"):
        b.insert_order(dict(order("m2609", direction, "Open", 1, 5.0), InstrumentID=spread))
    m = b.tick(quote(spread, 4.0, lower=-100.0, upper=100.0), at(5, 9))
    p = m["position"]
    # The long side at the spread's bid 3000 - 2997, the short side at its ask 3002 - 2995.
    assert (p["float_profit_long"], p["position_profit_long"]) == (-20.0, -20.0)
    assert (p["float_profit_short"], p["position_profit_short"]) == (-20.0, -20.0)
    assert m["funds"]["PositionProfit"] == -40.0


# Leg quotes (last price, then levels) and the marks of the spread's long and short sides: its bid
# and ask where both legs quote that level within their limits, else leg one's mark less leg
# two's as a plain future is marked (the last price within the limits, else the previous
# settlement 3480). A table without bid and ask columns leaves them 0.0.
LEVELS = dict(BidPrice1=2999.0, AskPrice1=3001.0)
SPREAD_MARKS = {
    "both levels quoted": (
        (3000.0, LEVELS), (2990.0, dict(BidPrice1=2989.0, AskPrice1=2991.0)), 8.0, 12.0),
    "no bid or ask columns": ((3000.0, {}), (2990.0, {}), 10.0, 10.0),
    "one leg without them": ((3000.0, LEVELS), (2990.0, {}), 10.0, 10.0),
    "a leg's last price beyond its limits": ((3000.0, {}), (3300.0, {}), -480.0, -480.0),
    "a bid beyond its leg's limits": (
        (3000.0, dict(BidPrice1=2700.0, AskPrice1=3001.0)),
        (2990.0, dict(BidPrice1=2989.0, AskPrice1=2991.0)), 10.0, 12.0),
}


@pytest.mark.parametrize("leg1, leg2, long_mark, short_mark", SPREAD_MARKS.values(),
                         ids=SPREAD_MARKS.keys())
def test_a_spread_is_marked_at_its_levels_or_else_at_its_legs_mark_prices(
        leg1, leg2, long_mark, short_mark):
    b = bench()
    limits = dict(lower=2800.0, upper=3200.0)
    b.quote(quote("m2609", leg1[0], **leg1[1], **limits))
    b.quote(quote("m2611", leg2[0], **leg2[1], **limits))
    for direction in ("Buy", "Sell"):
        b.insert_order(order(SPREAD, direction, "Open", 1, 5.0))
    m = b.tick(quote(SPREAD, 0.0, lower=-600.0, upper=600.0), at(5, 9))
    p = m["position"]
    long_profit, short_profit = (long_mark - 5.0) * 10, (5.0 - short_mark) * 10
    assert (p["position_profit_long"], p["position_profit_short"]) == (long_profit, short_profit)
    assert m["funds"]["PositionProfit"] == long_profit + short_profit
