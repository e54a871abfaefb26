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
    assert "Balance" in funds and "持仓 (11):" in funds
    assert "leaked" not in run.stderr, run.stderr
    assert (tmp_path / "logs" / "9999" / "demo01" / "positions.csv").is_file()
