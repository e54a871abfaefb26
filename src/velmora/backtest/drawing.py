"""The equity curve of a backtest: funds and risk ratio, saved as a PNG picture beside the
report. Drawing needs matplotlib, the optional extra `velmora[plot]`; without it the picture
is skipped with a line on the console.

The curve steps once per chart point (a fill or a new trading day), as a trader reads it:
nights, weekends and quiet hours take no room, and the trading days are marked on the axis
(each with a grid line; on a long run only about a dozen of them named).
"""

import bisect
import math
import os

import polars as pl

PICTURE = "equity_curve.png"
# Every trading day keeps its grid line, but no more days than this are named on the axis: a
# year's names would overlap into one black band.
MOST_DAY_LABELS = 12


def day_starts(frames):
    """The first time point of each trading day over the quote tables, as sorted pairs
    (date-time, trading day); tables without `TradingDay` or `datetime` add nothing."""
    firsts = {}
    for frame in frames:
        if "TradingDay" not in frame.columns or "datetime" not in frame.columns:
            continue
        for day, first in frame.group_by("TradingDay").agg(pl.col("datetime").min()).iter_rows():
            if day is None or first is None:
                continue
            day = str(day)
            firsts[day] = first if day not in firsts else min(firsts[day], first)
    return sorted((first, day) for day, first in firsts.items())


def day_marks(times, starts):
    """The steps where a trading day begins and the day's name: a point belongs to the last
    day that began at or before it; without day starts, to its calendar date."""
    firsts = [first for first, _day in starts]
    marks, current = [], None
    for step, moment in enumerate(times):
        at = bisect.bisect_right(firsts, moment) - 1
        day = starts[at][1] if at >= 0 else moment.strftime("%Y%m%d")
        if day != current:
            marks.append((step, day))
            current = day
    return marks


def labelled_days(marks, most=MOST_DAY_LABELS):
    """The day marks named on the axis: all of them up to `most`, else every n-th from the
    first, n the smallest step that names no more than `most`."""
    step = max(1, math.ceil(len(marks) / most))
    return marks[::step]


def equity_figure(points, starts=()):
    """The chart of `points` (date-time, balance, starting balance, risk ratio)."""
    from matplotlib.figure import Figure

    # Fills and new trading days are reported from two threads, so points may come in
    # slightly out of time order.
    points = sorted((p for p in points if p[0] is not None), key=lambda p: p[0])
    steps = range(len(points))
    figure = Figure(figsize=(10, 6), layout="constrained")
    funds, risk = figure.subplots(2, 1, sharex=True, height_ratios=(3, 1))
    funds.step(steps, [p[1] for p in points], where="post", label="Balance")
    funds.step(steps, [p[2] for p in points], where="post", linestyle="--",
               label="Starting balance")
    funds.set_ylabel("Funds")
    funds.legend(loc="upper left")
    risk.step(steps, [p[3] for p in points], where="post", color="tab:red")
    risk.set_ylabel("Risk ratio")
    marks = day_marks([p[0] for p in points], starts)
    for axes in (funds, risk):
        # Plain figures: no "+1e6" offset or scientific notation on the funds.
        axes.ticklabel_format(axis="y", style="plain", useOffset=False)
        axes.grid(alpha=0.3, axis="y")
        for step, _day in marks:
            axes.axvline(step, color="grey", alpha=0.3, linewidth=0.8)
    named = labelled_days(marks)
    risk.set_xticks([step for step, _day in named], [day for _step, day in named],
                    rotation=45, ha="right")
    risk.set_xlabel("Trading day")
    return figure


def draw_equity_curve(points, folder, starts=()):
    """Saves the chart of `points` into `folder` and returns its path; None when matplotlib is
    missing. `starts` are the trading days' first time points (day_starts)."""
    try:
        import matplotlib.figure  # noqa: F401
    except ImportError:
        print("权益曲线图未绘制: 未安装 matplotlib (python -m pip install '.[plot]')")
        return None
    figure = equity_figure(points, starts)
    path = os.path.join(folder, PICTURE)
    figure.savefig(path, dpi=100)
    print("权益曲线图:" + path)
    return path
