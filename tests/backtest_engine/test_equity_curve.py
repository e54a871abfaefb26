"""Chart points, the equity curve drawn at the end of the replay, and the report table
handed back to the engine."""

import datetime as dt
import sys

import polars as pl
import pytest

from velmora.backtest import BackTest, drawing

T = [dt.datetime(2025, 11, 3, 21, m) for m in range(4)]
PICTURE = "equity_curve.png"


def replay_points(engine):
    """The points a replay hands over (fills and new days come from two threads, so not
    quite in time order), then the end mark."""
    for moment, balance, risk in ((T[0], 1000.0, 0.0), (T[2], 990.5, 0.25), (T[1], 1012.25, 0.3),
                                  (T[3], float("nan"), float("nan"))):
        engine.push_draw_data(current_datetime=moment, current_balance=balance,
                              pre_balance=1000.0, current_risk_ratio=risk)
    engine.push_draw_data(None, None, None, None)


def needs_matplotlib():
    """The plotting extra is part of the test environment: without it these tests fail
    instead of being skipped, so that no run passes without drawing the picture."""
    import matplotlib  # noqa: F401


@pytest.fixture
def no_matplotlib(monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.figure", None)


def test_without_matplotlib_the_picture_is_skipped(no_matplotlib, tmp_path, capsys):
    engine = BackTest(result_file=tmp_path, draw_line=True)
    replay_points(engine)
    assert len(engine.draw_points) == 4 and engine.draw_points[1][1] == 990.5
    # The line names the extra as a checkout installs it.
    assert "权益曲线图未绘制: 未安装 matplotlib (python -m pip install '.[plot]')\n" in \
        capsys.readouterr().out
    assert not (tmp_path / PICTURE).exists()


@pytest.mark.parametrize("draw_line, points", [(False, True), (True, False)])
def test_nothing_is_drawn_without_draw_line_or_points(no_matplotlib, tmp_path, capsys,
                                                      draw_line, points):
    engine = BackTest(result_file=tmp_path, draw_line=draw_line)
    if points:
        replay_points(engine)
    engine.push_draw_data(None, None, None, None)
    assert capsys.readouterr().out == "" and not (tmp_path / PICTURE).exists()


def test_a_failing_picture_does_not_stop_the_report(monkeypatch, tmp_path, capsys):
    def broken(points, folder, starts):
        raise RuntimeError("no room")
    monkeypatch.setattr(drawing, "draw_equity_curve", broken)
    engine = BackTest(result_file=tmp_path, draw_line=True)
    replay_points(engine)
    assert "权益曲线图绘制失败" in capsys.readouterr().out


def test_the_equity_curve_is_drawn_beside_the_report(tmp_path, capsys):
    needs_matplotlib()
    engine = BackTest(result_file=tmp_path / "result", draw_line=True)
    replay_points(engine)
    picture = tmp_path / "result" / PICTURE
    assert picture.read_bytes().startswith(b"\x89PNG")
    assert str(picture) in capsys.readouterr().out


def test_the_report_table_is_kept(tmp_path):
    engine = BackTest(result_file=tmp_path)
    datas = pl.DataFrame({"Balance": [1.0]})
    assert engine.finish_backtest(datas) is None and engine.report is datas


# A night session belongs to the next trading day: Monday night is Tuesday's.
NIGHT = [dt.datetime(2025, 11, 3, 9, 0), dt.datetime(2025, 11, 3, 21, 0),
         dt.datetime(2025, 11, 4, 9, 0), dt.datetime(2025, 11, 4, 21, 0)]
DAYS = ["20251103", "20251104", "20251104", "20251105"]


def test_day_starts_come_from_the_quote_tables():
    rb = pl.DataFrame({"TradingDay": DAYS, "datetime": NIGHT})
    m = pl.DataFrame({"TradingDay": ["20251103"], "datetime": [dt.datetime(2025, 11, 3, 8, 59)]})
    bare = pl.DataFrame({"datetime": [dt.datetime(2025, 11, 1)]})
    assert drawing.day_starts([rb, m, bare]) == [
        (dt.datetime(2025, 11, 3, 8, 59), "20251103"), (NIGHT[1], "20251104"),
        (NIGHT[3], "20251105")]


@pytest.mark.parametrize("times, starts, marks", [
    # Fills through a day, a night and the next day: one mark at each day's first fill.
    ([NIGHT[0], NIGHT[0] + dt.timedelta(hours=1), NIGHT[1] + dt.timedelta(minutes=5), NIGHT[2]],
     [(NIGHT[0], "20251103"), (NIGHT[1], "20251104")],
     [(0, "20251103"), (2, "20251104")]),
    # A day without fills is not marked; a point before the first day start takes its date.
    ([dt.datetime(2025, 11, 2, 12, 0), NIGHT[3]],
     [(NIGHT[0], "20251103"), (NIGHT[1], "20251104"), (NIGHT[3], "20251105")],
     [(0, "20251102"), (1, "20251105")]),
    # Without day starts, the calendar dates.
    (NIGHT, [], [(0, "20251103"), (2, "20251104")]),
])
def test_day_marks(times, starts, marks):
    assert drawing.day_marks(times, starts) == marks


def test_the_curve_steps_per_point_over_marked_days_with_plain_funds():
    needs_matplotlib()
    points = [(NIGHT[0], 1_000_000.0, 1_000_000.0, 0.0), (NIGHT[2], 1_000_012.5, 1_000_000.0, 0.1),
              (NIGHT[1], 999_990.0, 1_000_000.0, 0.2), (NIGHT[3], 1_000_020.0, 1_000_012.5, 0.3)]
    starts = drawing.day_starts([pl.DataFrame({"TradingDay": DAYS, "datetime": NIGHT})])
    figure = drawing.equity_figure(points, starts)
    figure.canvas.draw()
    funds, risk = figure.axes
    balance = funds.get_lines()[0]
    assert list(balance.get_xdata()) == [0, 1, 2, 3]
    assert list(balance.get_ydata()) == [1_000_000.0, 999_990.0, 1_000_012.5, 1_000_020.0]
    assert balance.get_drawstyle() == "steps-post"
    assert list(risk.get_lines()[0].get_ydata()) == [0.0, 0.2, 0.1, 0.3]
    assert [t.get_text() for t in risk.get_xticklabels()] == ["20251103", "20251104", "20251105"]
    assert list(risk.get_xticks()) == [0, 1, 3]
    for axes in (funds, risk):
        assert axes.yaxis.get_offset_text().get_text() == ""
    assert all("e" not in t.get_text() for t in funds.get_yticklabels())
    assert "1000000" in "".join(t.get_text().replace(",", "") for t in funds.get_yticklabels())


@pytest.mark.parametrize("days, named", [(1, [0]), (12, list(range(12))),
                                         (13, list(range(0, 13, 2))),
                                         (250, list(range(0, 250, 21)))])
def test_at_most_a_dozen_days_are_named_evenly(days, named):
    marks = [(step * 3, f"day{step}") for step in range(days)]
    assert drawing.labelled_days(marks) == [marks[i] for i in named]


def test_a_year_keeps_every_day_line_and_names_a_dozen_days_evenly():
    needs_matplotlib()
    first = dt.datetime(2025, 1, 2, 9, 0)
    days = [first + dt.timedelta(days=i) for i in range(250)]
    starts = [(moment, moment.strftime("%Y%m%d")) for moment in days]
    # Two fills a day: each day begins at an even step.
    points = [(moment + dt.timedelta(hours=h), 1e6 + i, 1e6, 0.1)
              for i, moment in enumerate(days) for h in (0, 1)]
    figure = drawing.equity_figure(points, starts)
    figure.canvas.draw()
    funds, risk = figure.axes
    assert len(funds.get_lines()[0].get_xdata()) == 500
    for axes in (funds, risk):
        grid = [line for line in axes.get_lines() if line.get_xdata()[0] == line.get_xdata()[-1]]
        assert len(grid) == 250
    ticks = list(risk.get_xticks())
    labels = [t.get_text() for t in risk.get_xticklabels()]
    assert ticks == [2 * day for day in range(0, 250, 21)] and len(labels) == 12
    assert labels == [days[day].strftime("%Y%m%d") for day in range(0, 250, 21)]
