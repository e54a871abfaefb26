"""docs/backtest.md's example runs as it is written: a backtest on the reader's own tables. The
file it leaves holds the columns the page lists, and its rows hold what the page says."""

import csv
import pathlib
import re

import pytest

PAGE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "backtest.md"


@pytest.fixture
def example(tmp_path, monkeypatch, capsys):
    """(the printed lines, the example's names) of a run of the page's example in tmp_path."""
    (code,) = re.findall(r"```python\n(.*?)```", PAGE.read_text(encoding="utf-8"), re.S)
    monkeypatch.chdir(tmp_path)
    namespace = {"__name__": "backtest_page"}
    exec(compile(code, str(PAGE), "exec"), namespace)
    return capsys.readouterr().out.splitlines(), namespace


def test_the_example_on_own_tables_fills_books_and_writes_its_files(tmp_path, example):
    printed, namespace = example
    # Each answer came with its fill booked; the close realised 5 points on 10 contracts.
    assert [line for line in printed if line.startswith(("Open ", "CloseToday "))] == \
        ["Open 3502.0 1", "CloseToday 3507.0 0"]
    assert printed[-1] == "50.0" and "回测结果:" in printed
    assert (tmp_path / "my-result" / "backtest_result.csv").is_file()
    assert (tmp_path / "my-backtest" / "logs" / "order.csv").is_file()
    assert namespace["engine"].report is not None
    # It read its events as it went: none is left behind.
    assert namespace["notify"]["rtn_queue"].empty()


def listed_columns():
    """The columns of the page's table of backtest_result.csv, in its order."""
    section = PAGE.read_text(encoding="utf-8").split("### `backtest_result.csv`\n", 1)[1]
    section = section.split("\n#", 1)[0]
    return [name for cell in re.findall(r"^\| (`[^|]*) \|", section, re.M)
            for name in re.findall(r"`(\w+)`", cell)]


def test_the_result_file_holds_the_columns_and_rows_the_page_lists(tmp_path, example):
    with open(tmp_path / "my-result" / "backtest_result.csv", newline="",
              encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
        header = list(rows[0])
    assert listed_columns() == header
    day, buy, sell = rows
    assert {k: day[k] for k in ("Direction", "CombOffsetFlag", "LimitPrice", "VolumeTraded",
                                "win", "profit", "Commission")} == \
        dict(Direction="", CombOffsetFlag="", LimitPrice="0.0", VolumeTraded="0", win="",
             profit="0.0", Commission="0.0")
    assert (buy["CombOffsetFlag"], buy["win"], buy["profit"], buy["Commission"]) == \
        ("Open", "", "0.0", "3.0")
    assert (sell["CombOffsetFlag"], sell["win"], sell["profit"], sell["Commission"]) == \
        ("CloseToday", "1", "50.0", "6.0")
    assert {r["PreBalance"] for r in rows} == {"1000000.0"}
