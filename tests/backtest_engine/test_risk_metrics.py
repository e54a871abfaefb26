"""The engine's risk figures on small report tables whose values are worked out by hand,
and the cases where a figure has nothing to stand on."""

import datetime as dt
import math

import polars as pl
import pytest

from velmora.backtest import BackTest

YEAR = (dt.datetime(2025, 1, 1), dt.datetime(2026, 1, 1))
KEYS = ["交易天数", "总收益率", "年化收益率", "最大回撤", "最大回撤率", "夏普比率", "收益回撤比"]
# The keys the session's own report already has: a figure under one of them would
# replace the session's value.
REPORT_KEYS = {"期初权益", "期末权益", "利润总额", "手续费总额", "平均年化收益率", "胜率", "盈亏比",
               "风险度均值", "开仓次数", "平仓次数"}


def report(pre_balance, rows):
    """A report table: (trading day, balance) per row, one row a minute."""
    start = dt.datetime(2025, 11, 3, 21)
    return pl.DataFrame({
        "ctp_datetime": [start + dt.timedelta(minutes=i) for i in range(len(rows))],
        "TradingDay": [day for day, _ in rows],
        "PreBalance": [pre_balance] * len(rows),
        "Balance": [balance for _, balance in rows],
    }, schema_overrides={"PreBalance": pl.Float64, "Balance": pl.Float64})


def metrics(datas, window=YEAR, tmp_path="."):
    engine = BackTest(start_datetime=window[0], end_datetime=window[1], result_file=tmp_path)
    return engine.calculate_risk_metrics(datas)


def test_figures_of_three_trading_days():
    # Day ends 1100, 990, 1188: daily returns 10 %, -10 %, 20 %.
    result = metrics(report(1000.0, [("d1", 1000.0), ("d1", 1100.0), ("d2", 1050.0),
                                     ("d2", 990.0), ("d3", 1188.0)]))
    assert list(result) == KEYS and not REPORT_KEYS & result.keys()
    assert result["交易天数"] == 3
    assert result["总收益率"] == pytest.approx(0.188)
    assert result["年化收益率"] == pytest.approx(0.188)  # a window of 365 days
    assert result["最大回撤"] == pytest.approx(110.0)  # 1100 down to 990
    assert result["最大回撤率"] == pytest.approx(0.1)
    # Mean 1/15, sample deviation sqrt(7/300): sqrt(252) * (1/15) / sqrt(7/300) = sqrt(48).
    assert result["夏普比率"] == pytest.approx(math.sqrt(48))
    assert result["收益回撤比"] == pytest.approx(1.88)


def test_the_annual_rate_compounds_over_whole_days():
    datas = report(1000.0, [("d1", 1100.0)])
    window = (dt.datetime(2025, 11, 3, 9), dt.datetime(2025, 11, 8, 10))  # 5 whole days
    assert metrics(datas, window)["年化收益率"] == pytest.approx(1.1 ** 73 - 1)
    huge = report(1000.0, [("d1", 1e9)])
    assert metrics(huge, window)["年化收益率"] == math.inf  # too large for a float


def nan(value):
    return isinstance(value, float) and math.isnan(value)


@pytest.mark.parametrize("datas, window, expected", [
    # A window shorter than one whole day has no annual rate.
    (report(1000.0, [("d1", 1100.0), ("d2", 1210.0)]),
     (dt.datetime(2025, 11, 3, 9), dt.datetime(2025, 11, 4, 8)),
     {"年化收益率": nan, "收益回撤比": nan, "总收益率": pytest.approx(0.21)}),
    # No window at all.
    (report(1000.0, [("d1", 1100.0)]), (None, None), {"年化收益率": nan}),
    # Nothing to start from: no return on zero, infinite on a gain.
    (report(0.0, [("d1", 0.0), ("d2", 0.0)]), YEAR,
     {"总收益率": nan, "年化收益率": nan, "最大回撤": 0.0, "最大回撤率": nan, "夏普比率": nan}),
    (report(0.0, [("d1", 0.0), ("d2", 50.0)]), YEAR,
     {"总收益率": math.inf, "年化收益率": math.inf, "最大回撤率": 0.0, "夏普比率": nan}),
    # A loss beyond the whole stake does not compound.
    (report(1000.0, [("d1", -500.0)]), YEAR, {"总收益率": -1.5, "年化收益率": nan}),
    # One trading day, or the same return every day: no spread of daily returns.
    (report(1000.0, [("d1", 1100.0), ("d1", 1050.0)]), YEAR,
     {"交易天数": 1, "夏普比率": nan, "最大回撤": 50.0}),
    (report(1000.0, [("d1", 1100.0), ("d2", 1210.0)]), YEAR, {"夏普比率": math.inf}),
    (report(1000.0, [("d1", 1000.0), ("d2", 1000.0)]), YEAR,
     {"夏普比率": nan, "最大回撤率": 0.0, "收益回撤比": nan}),
    # Funds that became NaN leave the drawdown unknown.
    (report(1000.0, [("d1", float("nan")), ("d2", 1000.0)]), YEAR,
     {"最大回撤": nan, "最大回撤率": nan, "夏普比率": nan, "总收益率": 0.0}),
    # An empty report.
    (report(1000.0, []), YEAR, {"交易天数": 0, "总收益率": nan, "最大回撤": nan}),
])
def test_figures_without_ground_are_nan_or_infinite(datas, window, expected, tmp_path):
    result = metrics(datas, window, tmp_path)
    assert list(result) == KEYS
    for key, value in expected.items():
        assert value(result[key]) if callable(value) else result[key] == value, key
