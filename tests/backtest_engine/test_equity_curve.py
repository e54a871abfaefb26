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


@pytest.fixture
def no_matplotlib(monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.figure", None)


def test_without_matplotlib_the_picture_is_skipped(no_matplotlib, tmp_path, capsys):
    engine = BackTest(result_file=tmp_path, draw_line=True)
    replay_points(engine)
    assert len(engine.draw_points) == 4 and engine.draw_points[1][1] == 990.5
    assert "未安装 matplotlib" in capsys.readouterr().out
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
    def broken(points, folder):
        raise RuntimeError("no room")
    monkeypatch.setattr(drawing, "draw_equity_curve", broken)
    engine = BackTest(result_file=tmp_path, draw_line=True)
    replay_points(engine)
    assert "权益曲线图绘制失败" in capsys.readouterr().out


def test_the_equity_curve_is_drawn_beside_the_report(tmp_path, capsys):
    pytest.importorskip("matplotlib")
    engine = BackTest(result_file=tmp_path / "result", draw_line=True)
    replay_points(engine)
    picture = tmp_path / "result" / PICTURE
    assert picture.read_bytes().startswith(b"\x89PNG")
    assert str(picture) in capsys.readouterr().out


def test_the_report_table_is_kept(tmp_path):
    engine = BackTest(result_file=tmp_path)
    datas = pl.DataFrame({"Balance": [1.0]})
    assert engine.finish_backtest(datas) is None and engine.report is datas
