"""The close-today split over a table of trades (`_calculate_trade_commission2`): the replay of
one position side, checked against the split over the trade dicts (`_calculate_trade_commission`)
on the same trades, so both forms keep one rule. The rule: every open of the side counts as
opened today, and every earlier close counts against the opens in full, a close made before any
open included."""

import polars as pl
import pytest

from money_books import trade

# 3.0 per lot closed today, 1.0 per lot closed from before
M = dict(CloseTodayRatioByMoney=0.0, CloseTodayRatioByVolume=3.0, CloseRatioByMoney=0.0,
         CloseRatioByVolume=1.0)
LONG = (((pl.col("Direction") == "0") & (pl.col("OffsetFlag") == "0")) |
        ((pl.col("Direction") != "0") & (pl.col("OffsetFlag") != "0")))
SHORT = (((pl.col("Direction") != "0") & (pl.col("OffsetFlag") == "0")) |
         ((pl.col("Direction") == "0") & (pl.col("OffsetFlag") != "0")))
CLOSE = pl.col("OffsetFlag") != "0"


def long_side(rows):
    """rows: (TradeID, open or close, lots, time), all of the long side."""
    return [trade(tid, "m2601", "DCE", "0" if oc == "open" else "1",
                  "0" if oc == "open" else "1", v, 3000.0, t) for tid, oc, v, t in rows]


def both_forms(api, trades, TradeID, m=M, side=LONG, Direction="0"):
    table = api._calculate_trade_commission2(pl.DataFrame(trades), side, CLOSE, TradeID, 10, m)
    by_dict = api._calculate_trade_commission({t["trade_id"]: t for t in trades}, Direction, "0",
                                              TradeID, 10, m)
    return table, by_dict


REPLAY = long_side([("1", "open", 2, "09:00:00"), ("2", "close", 1, "09:10:00"),
                    ("3", "close", 3, "09:20:00"), ("4", "close", 1, "09:30:00")])
CLOSE_FIRST = long_side([("1", "close", 2, "09:00:00"), ("2", "open", 3, "09:05:00"),
                         ("3", "close", 3, "09:10:00")])


@pytest.mark.parametrize("trades, TradeID, want", [
    (REPLAY, "2", 3.0), (REPLAY, "3", 5.0), (REPLAY, "4", 1.0), (REPLAY, "", 9.0),
    # The close before any open closes positions from before, and still counts against the
    # opens after it: the second close has 3 - 2 = 1 lot of today's.
    (CLOSE_FIRST, "1", 2.0), (CLOSE_FIRST, "3", 5.0), (CLOSE_FIRST, "", 7.0),
    ([dict(t, OffsetFlag="3") if t["TradeID"] == "1" else t for t in CLOSE_FIRST], "", 7.0),
    # A balance of exactly 0: the whole close at the close rate.
    (long_side([("1", "open", 2, "09:00:00"), ("2", "close", 2, "09:01:00"),
                ("3", "close", 1, "09:02:00")]), "3", 1.0),
    # The same second: by trade number, whatever blanks precede it.
    (long_side([("1", "open", 1, "09:00:00"), ("  10", "close", 1, "09:10:00"),
                ("   9", "close", 1, "09:10:00")]), "   9", 3.0),
    (long_side([("1", "open", 1, "09:00:00"), ("  10", "close", 1, "09:10:00"),
                ("   9", "close", 1, "09:10:00")]), "  10", 1.0),
    # A close without a time comes first in its day.
    (long_side([("1", "open", 1, "09:00:00"), ("2", "close", 1, "")]), "", 1.0),
    # A close of 0 lots costs nothing and moves nothing.
    (long_side([("1", "open", 1, "09:00:00"), ("2", "close", 0, "09:01:00"),
                ("3", "close", 1, "09:02:00")]), "", 3.0),
    (long_side([("1", "open", 2, "09:00:00")]), "", 0.0),
])
def test_the_replay(api, trades, TradeID, want):
    table, by_dict = both_forms(api, trades, TradeID)
    assert table == by_dict == want and type(table) is float


@pytest.mark.parametrize("trades, TradeID", [
    ([], ""), (REPLAY, "9"), (long_side([("1", "open", 2, "09:00:00")]), "x"),
])
def test_nothing_of_the_side_gives_0(api, trades, TradeID):
    frame = pl.DataFrame(trades) if trades else pl.DataFrame(REPLAY).clear()
    got = api._calculate_trade_commission2(frame, LONG, CLOSE, TradeID, 10, M)
    assert got == 0 and type(got) is int
    # the other side of these trades holds none of them
    assert api._calculate_trade_commission2(pl.DataFrame(REPLAY), SHORT, CLOSE, "2", 10, M) == 0


def test_an_open_named_alone_has_no_close_value(api):
    assert api._calculate_trade_commission2(pl.DataFrame(REPLAY), LONG, CLOSE, "1", 10, M) is None


def test_a_self_trade_on_one_side_prices_its_close(api):
    # Buy open and sell close with one fill number: both on the long side.
    trades = long_side([("1", "open", 2, "09:00:00"), ("5", "open", 1, "09:10:00")]) + \
        [dict(long_side([("5", "close", 1, "09:10:00")])[0], OrderSysID="9001",
              trade_id="DCE_9001_5")]
    table, by_dict = both_forms(api, trades, "5")
    assert table == by_dict == 3.0


def test_money_rates_keep_every_digit_and_the_short_side(api):
    m = dict(CloseRatioByMoney=0.0001, CloseRatioByVolume=0.0, CloseTodayRatioByMoney=0.0002,
             CloseTodayRatioByVolume=0.0)
    trades = [trade("1", "m2601", "DCE", "1", "0", 2, 4000.0, "09:00:00"),
              trade("2", "m2601", "DCE", "0", "1", 3, 4000.0, "09:10:00")]
    table, by_dict = both_forms(api, trades, "", m, SHORT, "1")
    assert table == by_dict == 20.0
    odd = [dict(t, Price=3333.3) for t in trades]
    table, by_dict = both_forms(api, odd, "", m, SHORT, "1")
    assert table == by_dict and table != round(table, 2)


def test_the_callers_table_is_left_as_it_was(api):
    frame = pl.DataFrame(REPLAY)
    api._calculate_trade_commission2(frame, LONG, CLOSE, "", 10, M)
    assert frame.equals(pl.DataFrame(REPLAY))


@pytest.mark.parametrize("bad", [dict(TradeID="1a"), dict(TradeDate="2026-12-12")])
def test_a_trade_that_does_not_read_fails(api, bad):
    trades = [dict(t, **bad) for t in REPLAY]
    with pytest.raises(pl.exceptions.PolarsError):
        api._calculate_trade_commission2(pl.DataFrame(trades), LONG, CLOSE, "", 10, M)
