"""docs/backtest.md's example runs as it is written: a backtest on the reader's own tables."""

import pathlib
import re

PAGE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "backtest.md"


def test_the_example_on_own_tables_fills_books_and_writes_its_files(tmp_path, monkeypatch,
                                                                    capsys):
    (code,) = re.findall(r"```python\n(.*?)```", PAGE.read_text(encoding="utf-8"), re.S)
    monkeypatch.chdir(tmp_path)
    namespace = {"__name__": "backtest_page"}
    exec(compile(code, str(PAGE), "exec"), namespace)
    printed = capsys.readouterr().out.splitlines()
    # Each answer came with its fill booked; the close realised 5 points on 10 contracts.
    assert [line for line in printed if line.startswith(("Open ", "CloseToday "))] == \
        ["Open 3502.0 1", "CloseToday 3507.0 0"]
    assert printed[-1] == "50.0" and "回测结果:" in printed
    assert (tmp_path / "my-result" / "backtest_result.csv").is_file()
    assert (tmp_path / "my-backtest" / "logs" / "order.csv").is_file()
    assert namespace["engine"].report is not None
