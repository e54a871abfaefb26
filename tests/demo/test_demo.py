"""The demo runs one session against the paper exchange from start to clean exit."""

import subprocess
import sys


def test_demo_logs_in_loads_the_books_and_exits_cleanly(tmp_path):
    run = subprocess.run([sys.executable, "-m", "velmora.demo", "--folder", str(tmp_path),
                          "--timeout", "60"], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    out = run.stdout
    assert "账户登录成功" in out and " -初始化完成\n" in out
    funds = out[out.index("资金:"):]
    # the session's own position records: one row per side held, rb2601's today's and earlier
    # lots in one row
    assert "Balance" in funds and "持仓 (10):" in funds
    rb = next(line.split() for line in funds.splitlines() if line.strip().startswith("rb2601"))
    assert rb[:6] == ["rb2601", "多", "5", "2", "3", "3,469.00"]
    # The market-data session carries the exchange's ticks to it: funds and positions marked.
    assert "行情 (3):" in out and "  rb2601              3,520.00 ->    3,560.00" in out
    marked = out[out.index("盯市后资金:"):]
    rb = next(line.split() for line in marked.splitlines() if line.strip().startswith("rb2601"))
    assert rb[:7] == ["rb2601", "多", "5", "2", "3", "3,469.00", f"{(3560 - 3469) * 50:,.2f}"]
    assert "持仓 (10):" in marked
    # An order bought at the offer: its fill, then the session's own books after it.
    fills = out[out.index("成交 ("):]
    fill = next(line.split() for line in fills.splitlines() if line.strip().startswith("rb2601"))
    assert fill[:4] == ["rb2601", "买开", "2", "3,521.00"]
    # Filled at the exchange's clock, its last quote's time: the ticks' and the spread quotes
    # that follow them, never the earlier time of a leg that did not move.
    assert fill[4] == "09:31:00"
    after = out[out.index("成交后资金:"):]
    rb = next(line.split() for line in after.splitlines() if line.strip().startswith("rb2601"))
    assert rb[:5] == ["rb2601", "多", "7", "4", "3"]
    assert "Commission" in after and "持仓 (10):" in after
    assert "leaked" not in run.stderr, run.stderr
    assert (tmp_path / "logs" / "9999" / "demo01" / "positions.csv").is_file()
