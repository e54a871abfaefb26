"""Result rows of a small backtest run, the figures of its report worked out by hand, and the
report as the original frame library computes it, for comparison."""

import math
import random
from datetime import datetime, timedelta

import polars as pl

from velmora.libs._coretest import backtest as bt  # noqa: F401

COLUMNS = ["ctp_datetime", "TradingDay", "InstrumentID", "Direction", "CombOffsetFlag",
           "LimitPrice", "VolumeTraded", "win", "profit", "PreBalance", "Balance", "Available",
           "PositionProfit", "float_profit", "CloseProfit", "CurrMargin", "Commission",
           "risk_ratio"]
KEYS = ["期初权益", "期末权益", "利润总额", "手续费总额", "平均年化收益率", "胜率", "盈亏比",
        "风险度均值", "开仓次数", "平仓次数"]

START = datetime(2026, 1, 5, 9, 0)
END = datetime(2026, 1, 15, 15, 0)  # ten whole days after START


def row(moment, flag="", direction="", win=None, profit=0.0, commission=0.0, balance=500.0,
        risk=0.0, day="20260105", instrument="rb2610", price=0.0, volume=0):
    return dict(ctp_datetime=moment, TradingDay=day, InstrumentID=instrument, Direction=direction,
                CombOffsetFlag=flag, LimitPrice=price, VolumeTraded=volume, win=win,
                profit=profit, PreBalance=500.0, Balance=balance, Available=balance - 40.0,
                PositionProfit=0.0, float_profit=0.0, CloseProfit=0.0, CurrMargin=40.0,
                Commission=commission, risk_ratio=risk)


def at(day, hour, minute=0):
    return datetime(2026, 1, day, hour, minute)


def initial():
    """The row of the starting funds: no moment, no win."""
    r = row(None, day="", instrument="", risk=0.0)
    r.update(Available=500.0, CurrMargin=0.0)
    return r


def run():
    """A run whose report window starts with a day row at START itself. Before it: one opening
    fill. In it: two opens, two winning and two losing closes; one fill was appended after a
    later one, and a close shares its moment with the open before it."""
    return [
        initial(),
        row(at(2, 21, 5), "Open", "Buy", commission=6.0, balance=494.0, risk=0.25,
            day="20260102", price=35.0, volume=2),                                    # before
        row(START, risk=0.5, balance=510.0),                                          # day row
        row(at(5, 10), "Close", "Sell", 1, 40.0, 9.0, 535.0, 0.0, price=40.0, volume=2),
        row(at(5, 9, 30), "Open", "Buy", commission=12.0, balance=530.0, risk=0.25,
            price=38.0, volume=1),
        row(at(6, 14), "CloseToday", "Sell", -1, -10.0, 15.0, 517.0, 0.125, "20260106"),
        row(at(7, 9, 1), "Open", "Sell", commission=18.0, balance=514.0, risk=0.75,
            day="20260107"),
        row(at(7, 9, 1), "Close", "Buy", 1, 20.0, 21.0, 531.0, 0.0, "20260107"),
        row(at(8, 10), "Close", "Sell", -1, -30.0, 24.0, 536.0, 0.0, "20260108"),
    ]


# The figures of run(), by hand: the funds from its first and last rows, the rest from the
# window (day row, opens at 09:30 and on the 7th, closes +40, -10, +20, -30).
FIGURES = {
    "期初权益": 500.0,
    "期末权益": 536.0,
    "利润总额": 36.0,
    "手续费总额": 24.0,
    "平均年化收益率": 36.0 / 500.0 * 365 / 10,                 # 2.628
    "胜率": 0.5,
    "盈亏比": 1.5,                                              # -(30 / -20)
    "风险度均值": (0.5 + 0.0 + 0.25 + 0.125 + 0.75 + 0.0 + 0.0) / 7,
    "开仓次数": 2,
    "平仓次数": 4,                                              # the day row closes nothing
}


def long_run(n=400, seed=11):
    """Enough rows that the means are sums of many blocks, with figures that do not add up
    exactly."""
    rnd = random.Random(seed)
    rows, balance, commission = [initial()], 500.0, 0.0
    moment = START - timedelta(hours=3)
    for i in range(n):
        moment += timedelta(minutes=rnd.randint(0, 90))
        commission += rnd.choice([0.0, 1.3, 2.7])
        balance += rnd.uniform(-9, 9)
        kind = rnd.choice(["Open", "Close", "CloseToday", ""])
        win = None if kind in ("Open", "") else rnd.choice([1, -1])
        profit = 0.0 if win is None else win * rnd.uniform(0.01, 50) * 1.1
        rows.append(row(moment, kind, "" if not kind else rnd.choice(["Buy", "Sell"]), win,
                        profit, commission, balance, rnd.uniform(0, 1) / 3,
                        day=f"202601{5 + i // 60:02d}", price=round(rnd.uniform(3000, 4000), 1),
                        volume=rnd.randint(1, 5)))
    return rows


def frame_table(rows, start):
    """The report table as the frame library builds it: types from all rows, the window, the
    rows in the order they were appended."""
    frame = pl.DataFrame(rows, infer_schema_length=None).select(COLUMNS)
    return frame.filter(pl.col("ctp_datetime") >= start)


def frame_figures(rows, start, end):
    """The ten figures computed on the frame, closing fills counted without day rows."""
    datas = frame_table(rows, start)
    close = datas.filter(pl.col("win").is_not_null())
    first, last = rows[0]["PreBalance"], rows[-1]["Balance"]
    wins = close.filter(pl.col("win") == 1)["profit"].mean()
    losses = close.filter(pl.col("win") == -1)["profit"].mean()
    wins = wins if wins else 0.0
    flags = datas["CombOffsetFlag"]
    return {
        "期初权益": first,
        "期末权益": last,
        "利润总额": last - first,
        "手续费总额": datas["Commission"].max(),
        "平均年化收益率": (last - first) / first * 365 / (end - start).days,
        "胜率": close.filter(pl.col("win") == 1).height / close.height if close.height else 0,
        "盈亏比": math.nan if not losses else -(wins / losses),
        "风险度均值": datas["risk_ratio"].mean(),
        "开仓次数": (flags == "Open").sum(),
        "平仓次数": ((flags != "Open") & (flags != "")).sum(),
    }


def same(a, b):
    """Equal values of one type, NaN equal to NaN, a signed zero only to itself."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) ==
                                                     math.copysign(1, b))
    return a == b


def assert_figures(got, expected):
    assert list(got) == list(expected)
    wrong = {k: (got[k], expected[k]) for k in expected if not same(got[k], expected[k])}
    assert not wrong
