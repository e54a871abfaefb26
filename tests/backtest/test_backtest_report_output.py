"""What a backtest's report shows: the replay's progress and closing lines and the result line
as the interpreter prints them, and backtest_result.csv as the frame library writes it."""

import math

import pytest

from backtest_report_rows import (COLUMNS, START, at, bt, frame_table, initial, long_run, row,
                                  run)


@pytest.mark.parametrize("begun, total", [
    (1, 3), (2, 3), (1, 8), (29, 50), (50, 50), (1, 1_000_000), (7, 9), (1, 7), (123, 4567),
    (1, 32), (3, 32),  # exact ties of the fifth decimal, to the even fourth
])
def test_progress_line(begun, total):
    line = bt.progress_line(begun, total)
    assert line == f"\r回测行情发送进度:{round(begun / total, 4) * 100}%\r"


@pytest.mark.parametrize("begun, total, shown", [
    (1, 3, "33.33"), (29, 50, "57.99999999999999"), (50, 50, "100.0"), (1, 1_000_000, "0.0")])
def test_progress_percent_as_printed(begun, total, shown):
    assert bt.progress_line(begun, total) == f"\r回测行情发送进度:{shown}%\r"


@pytest.mark.parametrize("points, rows, seconds", [
    (0, 0, 0.004), (120, 3, 7.25), (3, 1, 0.1), (100_000, 8, 3601.123456789)])
def test_closing_line(points, rows, seconds):
    assert bt.closing_line(points, rows, seconds) == \
        f"回测行情发送完毕,数据总量:{points * rows},用时:{seconds / 60}分钟\n"


def test_result_line_prints_the_mapping_as_a_dict():
    _, result = bt.build_report(run(), START, at(5, 12))  # under a day: an infinite rate
    result = bt.merge_metrics(result, {"交易天数": 4, "总收益率": math.nan, "最大回撤": None,
                                       "夏普比率": -1e-7, "收益回撤比": 1e16})
    text = bt.result_text(result)
    assert text == f"回测结果:\n{result}\n"
    assert text.startswith("回测结果:\n{'期初权益': 500.0, '期末权益': 536.0, '利润总额': 36.0, ")
    assert "'平均年化收益率': inf, " in text and "'交易天数': 4, '总收益率': nan, '最大回撤': None" in text


def awkward():
    """Texts that need quoting, numbers whose text forms differ between Python and the file."""
    rows = run()
    rows[3].update(InstrumentID='a,b"c', profit=math.nan, LimitPrice=1e-7, Balance=1e16)
    rows[4].update(Direction="", TradingDay="2026\n0105", Available=-0.0, risk_ratio=1 / 3)
    rows.append(row(at(9, 9, 0), "Open", "Buy", price=3512.5, volume=3))
    rows[-1]["ctp_datetime"] = rows[-1]["ctp_datetime"].replace(microsecond=1500)
    return rows


@pytest.mark.parametrize("rows", [
    run(), awkward(), long_run(),
    [initial(), row(START), row(at(6, 10), "Open", "Buy", price=3500.0, volume=1)],
], ids=["run", "awkward", "long_run", "no-close"])
def test_csv_is_what_the_frame_library_writes(rows):
    datas, _ = bt.build_report(rows, START, at(15, 15))
    text = bt.report_csv(datas)
    assert text == frame_table(rows, START).write_csv()
    assert text.splitlines()[0] == ",".join(COLUMNS)


def test_csv_file_is_replaced_whole(tmp_path):
    datas, _ = bt.build_report(run(), START, at(15, 15))
    target = tmp_path / "backtest_result.csv"
    target.write_text("old report\n" * 100)
    path = bt.write_report_csv(str(tmp_path), datas)
    assert path == str(target)
    assert target.read_text() == frame_table(run(), START).write_csv()
    assert [p.name for p in tmp_path.iterdir()] == ["backtest_result.csv"]


def test_csv_into_a_missing_folder_fails_naming_the_file(tmp_path):
    datas, _ = bt.build_report(run(), START, at(15, 15))
    folder = tmp_path / "missing"
    with pytest.raises(RuntimeError, match="missing/backtest_result.csv"):
        bt.write_report_csv(str(folder), datas)
    assert not folder.exists()
