"""The report of a backtest: the window of result rows and the ten figures drawn from it, the
engine's figures merged in."""

import math
import random
from datetime import timedelta

import polars as pl
import pytest

from backtest_report_rows import (END, FIGURES, KEYS, START, assert_figures, at, bt,
                                  frame_figures, frame_table, initial, long_run, row, run, same)


def report(rows, start=START, end=END):
    return bt.build_report(rows, start, end)


def test_window_and_figures_of_a_run():
    datas, result = report(run())
    # From START on, in the order they were appended, which is the order the funds went
    # through: the open appended after the 10:00 close stays behind it, dated earlier as it is.
    assert [(r["ctp_datetime"], r["CombOffsetFlag"]) for r in datas] == [
        (START, ""), (at(5, 10), "Close"), (at(5, 9, 30), "Open"), (at(6, 14), "CloseToday"),
        (at(7, 9, 1), "Open"), (at(7, 9, 1), "Close"), (at(8, 10), "Close")]
    assert_figures(result, FIGURES)
    assert list(result) == KEYS


@pytest.mark.parametrize("rows", [run(), long_run()], ids=["run", "long_run"])
def test_table_and_figures_match_the_frame_library(rows):
    datas, result = report(rows)
    expected = frame_table(rows, START).to_dicts()
    assert len(datas) == len(expected)
    for got, want in zip(datas, expected):
        assert list(got) == list(want) and all(same(got[k], want[k]) for k in want)
    assert_figures(result, frame_figures(rows, START, END))


def closes(*wins_profits):
    """A run whose window holds a day row and closing fills of the given (win, profit)."""
    rows = [initial(), row(START)]
    for i, (win, profit) in enumerate(wins_profits):
        rows.append(row(at(6, 10 + i), "Close", "Buy", win, profit, 3.0 * i, 500.0 + profit))
    return rows


ONLY_OPENS = [initial(), row(at(6, 10), "Open", "Buy", commission=3.0),
              row(at(6, 11), "Open", "Sell", commission=6.0)]
DAY_ROWS = [initial(), row(START), row(at(6, 21), day="20260107")]


@pytest.mark.parametrize("rows, expected", [
    (ONLY_OPENS, {"胜率": 0, "盈亏比": math.nan, "开仓次数": 2, "平仓次数": 0}),
    (closes((1, 10.0), (1, 5.0)), {"胜率": 1.0, "盈亏比": math.nan, "平仓次数": 2}),
    (closes((-1, -10.0), (-1, -4.0)), {"胜率": 0.0, "盈亏比": 0.0}),
    (closes((1, 10.0), (-1, 0.0), (-1, 0.0)), {"胜率": 1 / 3, "盈亏比": math.nan}),
    (closes((1, 9.0), (-1, -6.0), (1, 3.0)), {"胜率": 2 / 3, "盈亏比": 1.0}),
    (DAY_ROWS, {"胜率": 0, "盈亏比": math.nan, "开仓次数": 0, "平仓次数": 0}),
], ids=["only-opens", "only-wins", "only-losses", "zero-losses", "mixed", "day-rows"])
def test_win_share_and_win_loss_ratio(rows, expected):
    _, result = report(rows)
    assert_figures({k: result[k] for k in expected}, expected)


def funds(first, last):
    rows = run()
    rows[0]["PreBalance"] = first
    rows[-1]["Balance"] = last
    return rows


UNDER_A_DAY = START + timedelta(hours=23, minutes=59)


@pytest.mark.parametrize("rows, end, annual", [
    (funds(500.0, 536.0), UNDER_A_DAY, math.inf),
    (funds(500.0, 464.0), UNDER_A_DAY, -math.inf),
    (funds(500.0, 500.0), UNDER_A_DAY, math.nan),
    (funds(0.0, 36.0), END, math.inf),
    (funds(0.0, 0.0), END, math.nan),
    (funds(500.0, 536.0), None, math.nan),
    (funds(500.0, 536.0), START - timedelta(hours=1), 36.0 / 500.0 * 365 / -1),
], ids=["under-a-day", "loss-under-a-day", "flat-under-a-day", "no-starting-funds",
        "no-funds-at-all", "no-end", "end-before-start"])
def test_yearly_rate_of_a_window_without_whole_days_or_funds(rows, end, annual):
    _, result = report(rows, end=end)
    assert same(result["平均年化收益率"], annual)
    # The other figures do not depend on it.
    assert result["利润总额"] == rows[-1]["Balance"] - rows[0]["PreBalance"]
    assert result["平仓次数"] == 4


def test_funds_come_from_first_and_last_rows_whatever_their_moment():
    rows = run()
    rows.append(row(START - timedelta(days=1), "Open", "Buy", balance=601.0, commission=99.0))
    _, result = report(rows)
    # The late row is outside the window: not in the counts or the commission, but its funds
    # end the run.
    assert (result["期末权益"], result["利润总额"]) == (601.0, 101.0)
    assert (result["手续费总额"], result["开仓次数"]) == (24.0, 2)


@pytest.mark.parametrize("rows, start", [
    ([initial()], START),
    (run(), at(9, 0)),
    (run(), None),
], ids=["starting-row-only", "all-before-start", "no-start"])
def test_an_empty_window_reports_nothing(rows, start):
    assert report(rows, start=start) is None


def test_engine_figures_follow_and_replace_in_place():
    _, result = report(run())
    merged = bt.merge_metrics(result, {"交易天数": 4, "胜率": 0.75, "总收益率": math.nan,
                                       "最大回撤": None})
    assert list(merged) == KEYS + ["交易天数", "总收益率", "最大回撤"]
    assert_figures(merged, {**FIGURES, "胜率": 0.75, "交易天数": 4, "总收益率": math.nan,
                            "最大回撤": None})


@pytest.mark.parametrize("n", [0, 1, 5, 127, 128, 129, 300, 1000, 4099])
def test_mean_and_largest_value_as_the_frame_library_computes_them(n):
    rnd = random.Random(n)
    values = [rnd.uniform(-1e3, 1e3) * rnd.choice([1e-7, 1.0, 1e5]) for _ in range(n)]
    series = pl.Series(values, dtype=pl.Float64)
    assert same(bt.column_mean(values), series.mean())
    assert same(bt.column_max(values), series.max())


@pytest.mark.parametrize("values, mean, largest", [
    ([1.0, math.nan, 3.0], math.nan, 3.0),
    ([math.nan, math.nan], math.nan, math.nan),
    ([math.nan, -2.0], math.nan, -2.0),
    ([], None, None),
])
def test_nan_in_a_column(values, mean, largest):
    assert same(bt.column_mean(values), mean) and same(bt.column_max(values), largest)
