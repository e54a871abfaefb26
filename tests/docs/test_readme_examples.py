"""The README's examples run as they are written: each ```python block of README.md is run as a
script in a fresh folder, as a new user would paste it."""

import pathlib
import re
import subprocess
import sys

import pytest

import sample_quotes

ROOT = pathlib.Path(__file__).resolve().parents[2]
BLOCKS = re.findall(r"```python\n(.*?)```", (ROOT / "README.md").read_text(encoding="utf-8"),
                    re.S)


def block(word):
    (found,) = [b for b in BLOCKS if word in b]
    return found


def run(code, cwd):
    done = subprocess.run([sys.executable, "-c", code], cwd=cwd, capture_output=True, text=True,
                          timeout=180)
    assert done.returncode == 0, done.stderr[-4000:]
    assert "leaked" not in done.stderr, done.stderr[-4000:]
    return done.stdout


def result(out):
    """The `(seen, fills)` an example prints. A session prints its own lines from its threads at
    any moment, before the result or after it (a fill parked as its session ends, say)."""
    found = re.findall(r"^\((\d+), (\d+)\)", out, re.M)
    assert len(found) == 1, out[-4000:]
    return tuple(int(n) for n in found[0])


# A session line is stamped with its time and never starts a line with "(": a fill parked while
# the session runs, and one parked as it is released.
PARKED = ("2026-12-15 00:04:54.249867 -成交回报SHFE_           3_           2"
          "未找到对应委托单,暂存,委托到达后再记账")
RELEASED = ("2026-12-15 00:04:54.249867 -成交回报SHFE_           3_           2"
            "未找到对应委托单,会话已释放,本次不记账,下次登录时从柜台加载")


@pytest.mark.parametrize("out", [
    "True\n(100, 3)\n",
    f"True\n(100, 3)\n{PARKED}\n\n",
    f"True\n(100, 3)\n{RELEASED}\n\n",
    f"{PARKED}\nTrue\n{PARKED}\n(100, 3)\n{PARKED}\n{PARKED}\n",
])
def test_the_result_is_found_among_the_session_lines(out):
    assert result(out) == (100, 3)


def test_the_readme_holds_the_two_examples():
    assert len(BLOCKS) == 2
    assert "TraderBackTestApi" in BLOCKS[0] and "TraderApi(" in BLOCKS[1]


def test_the_backtest_example_trades_and_writes_its_report(tmp_path):
    # The example reads what `make backtest` writes; a smaller set of the same quotes here.
    sample_quotes.script().write_sample(tmp_path / "build" / "sample-quotes", seed=7, days=2,
                                        ticks=80)
    out = run(block("TraderBackTestApi"), tmp_path)
    assert "回测结果:" in out
    seen, fills = result(out)
    assert seen > 0 and fills > 0
    assert (tmp_path / "build" / "backtest-result" / "backtest_result.csv").is_file()
    # Its log and its orders go under the folder it names, not under the package.
    assert (tmp_path / "build" / "backtest" / "logs" / "order.csv").is_file()


def test_the_live_example_trades_on_the_paper_exchange(tmp_path):
    out = run(block("TraderApi("), tmp_path)
    assert " -初始化完成" in out
    seen, fills = result(out)
    assert seen == 100
