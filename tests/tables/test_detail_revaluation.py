"""The revaluation of one instrument's rows of the position-detail table: the two profit columns by
case, where the rows go, the funds sums over the whole table, the timing line, and the failures
that leave everything as it was."""

import math

import polars as pl
import pytest

from table_books import EARLIER, TODAY, books, detail, instrument, instruments

INS = instruments(instrument("rb2601"), instrument("x"))
MARKS = dict(vol_gt0_expr=pl.col("Volume") > 0, is_today_expr=pl.col("OpenDate") == TODAY,
             buy_long=pl.col("Direction") == "0")


def revaluation_books(**kw):
    other = dict(detail("x", "0", 1, 10.0, EARLIER, TradeID="0"), PositionProfitByDate=7.0,
                 PositionProfitByTrade=3.0)
    rows = [other,
            detail("rb2601", "0", 2, 500.0, TODAY, 490.0, TradeID="1"),
            detail("rb2601", "1", 1, 500.0, TODAY, 490.0, TradeID="2"),
            detail("rb2601", "0", 2, 500.0, EARLIER, 490.0, TradeID="3"),
            detail("rb2601", "1", 1, 500.0, EARLIER, 490.0, TradeID="4")]
    return books(INS, details=rows, **kw)


def profits(b):
    t = b.table()
    return {(r["InstrumentID"], r["TradeID"]): (r["PositionProfitByDate"],
                                                r["PositionProfitByTrade"])
            for r in t.iter_rows(named=True)}


def test_each_case_and_the_funds_over_the_whole_table(capsys):
    b = revaluation_books()
    b.revalue({"InstrumentID": "rb2601"}, 10, 510.0, **MARKS)
    assert profits(b) == {("x", "0"): (7.0, 3.0),
                          ("rb2601", "1"): (200.0, 200.0),     # long, opened today
                          ("rb2601", "2"): (-100.0, -100.0),   # short, opened today
                          ("rb2601", "3"): (400.0, 200.0),     # long, earlier: by date from 490
                          ("rb2601", "4"): (-200.0, -100.0)}   # short, earlier
    funds = b.funds()
    assert (funds["PositionProfit"], funds["float_profit"]) == (307.0, 203.0)
    out = capsys.readouterr().out
    assert out.startswith("('_calculate_positiondetail耗时2:', ")
    assert out.endswith(", 307.0, 203.0)\n") and "rb2601" in out and out.count("\n") == 1


def test_a_backtest_prints_the_same_values_side_by_side(capsys):
    revaluation_books().revalue({"InstrumentID": "rb2601"}, 10, 510.0, spaced=True, **MARKS)
    label, seconds, *middle, by_date, by_trade = capsys.readouterr().out.split(" ")
    assert label == "_calculate_positiondetail耗时2:"
    assert float(seconds) >= 0.0 and "rb2601" in " ".join(middle)
    assert (by_date, by_trade) == ("307.0", "203.0\n")


def test_rows_without_volume_by_the_callers_condition_profit_nothing():
    b = revaluation_books()
    b.revalue({"InstrumentID": "rb2601"}, 10, 510.0, **dict(MARKS, vol_gt0_expr=pl.lit(False)))
    assert {v for k, v in profits(b).items() if k[0] == "rb2601"} == {(0.0, 0.0)}
    assert (b.funds()["PositionProfit"], b.funds()["float_profit"]) == (7.0, 3.0)


def test_the_revalued_rows_follow_the_others_in_their_order():
    b = revaluation_books()
    before = [(r["InstrumentID"], r["TradeID"]) for r in b.table().iter_rows(named=True)]
    b.revalue({"InstrumentID": "rb2601"}, 10, 510.0, **MARKS)
    b.revalue({"InstrumentID": "x"}, 10, 11.0, **MARKS)
    after = [(r["InstrumentID"], r["TradeID"]) for r in b.table().iter_rows(named=True)]
    assert after == [k for k in before if k[0] == "rb2601"] + [("x", "0")]
    # An instrument without rows: the table as it was, the sums written all the same.
    b.revalue({"InstrumentID": "zz"}, 10, 11.0, **MARKS)
    assert [(r["InstrumentID"], r["TradeID"]) for r in b.table().iter_rows(named=True)] == after
    assert b.funds()["float_profit"] == 203.0 - 3.0 + 10.0


@pytest.mark.parametrize("kw, call", [
    (dict(table_built=False), dict(LastPrice=510.0)),  # a table without columns yet
    ({}, dict(LastPrice="not a price")),
    ({}, dict(LastPrice=510.0, quote={})),              # no InstrumentID
], ids=["table not built", "price of no number", "quote without id"])
def test_a_failure_changes_nothing_and_prints_nothing(kw, call, capsys):
    b = revaluation_books(**kw)
    table, funds = b.table(), b.funds()
    call = dict(dict(quote={"InstrumentID": "rb2601"}, VolumeMultiple=10), **call)
    with pytest.raises((pl.exceptions.PolarsError, KeyError)):
        b.revalue(**call, **MARKS)
    assert b.table().equals(table) and b.funds() == funds
    assert capsys.readouterr().out == ""


def test_a_table_without_rows_leaves_the_funds_profits_as_they_are(capsys):
    b = books(INS, details=[])
    b.set_funds(dict(PositionProfit=5.0, float_profit=6.0, Balance=100.0))
    b.revalue({"InstrumentID": "rb2601"}, 10, 510.0, **MARKS)
    funds = b.funds()
    assert (funds["PositionProfit"], funds["float_profit"], funds["Balance"]) == (5.0, 6.0, 100.0)
    assert b.table().height == 0
    assert capsys.readouterr().out.endswith(", 5.0, 6.0)\n")


def test_a_missing_price_gives_missing_profits_which_the_sums_leave_out():
    b = revaluation_books()
    b.revalue({"InstrumentID": "rb2601"}, 10, None, **MARKS)
    rows = profits(b)
    assert rows.pop(("x", "0")) == (7.0, 3.0)
    assert set(rows.values()) == {(None, None)}   # nulls, not NaN
    assert (b.funds()["PositionProfit"], b.funds()["float_profit"]) == (7.0, 3.0)


def test_a_missing_profit_stays_out_of_the_next_instruments_sums(capsys):
    """rb2601 at no price, then cu2601 at 103: the sums over the whole table count cu2601's
    profits and skip rb2601's missing ones, in the funds and in the timing line alike."""
    b = books(instruments(instrument("rb2601"), instrument("cu2601")), details=[
        detail("rb2601", "0", 2, 500.0, TODAY, 490.0, TradeID="1"),
        detail("rb2601", "1", 1, 500.0, EARLIER, 490.0, TradeID="2"),
        detail("cu2601", "0", 1, 100.0, EARLIER, 101.0, TradeID="3")])
    b.revalue({"InstrumentID": "rb2601"}, 10, None, **MARKS)
    b.revalue({"InstrumentID": "cu2601"}, 10, 103.0, **MARKS)
    assert (b.funds()["PositionProfit"], b.funds()["float_profit"]) == (20.0, 30.0)
    assert capsys.readouterr().out.splitlines()[-1].endswith(", 20.0, 30.0)")
    t = b.table()
    for column in ("PositionProfitByDate", "PositionProfitByTrade"):
        assert t[column].null_count() == 2 and not t[column].is_nan().any()
    # Marked again at a price, the rows hold numbers and count once more.
    b.revalue({"InstrumentID": "rb2601"}, 10, 510.0, **MARKS)
    assert (b.funds()["PositionProfit"], b.funds()["float_profit"]) == (20.0 + 200.0 - 200.0,
                                                                         30.0 + 200.0 - 100.0)
    assert b.table()["PositionProfitByDate"].null_count() == 0


def test_a_nan_price_still_gives_nan():
    b = revaluation_books()
    b.revalue({"InstrumentID": "rb2601"}, 10, float("nan"), **MARKS)
    assert math.isnan(b.funds()["PositionProfit"]) and math.isnan(b.funds()["float_profit"])
    rows = profits(b)
    del rows[("x", "0")]
    assert all(math.isnan(v) for pair in rows.values() for v in pair)
