"""The equity curve of a backtest: funds and risk ratio over time, saved as a PNG picture
beside the report. Drawing needs matplotlib, the optional extra `velmora[plot]`; without
it the picture is skipped with a line on the console.
"""

import os

PICTURE = "equity_curve.png"


def draw_equity_curve(points, folder):
    """Saves the chart of `points` (date-time, balance, starting balance, risk ratio) into
    `folder` and returns its path; None when matplotlib is missing."""
    try:
        from matplotlib.figure import Figure
    except ImportError:
        print("权益曲线图未绘制: 未安装 matplotlib (pip install 'velmora[plot]')")
        return None
    # Fills and new trading days are reported from two threads, so points may come in
    # slightly out of time order.
    points = sorted((p for p in points if p[0] is not None), key=lambda p: p[0])
    times = [p[0] for p in points]
    figure = Figure(figsize=(10, 6), layout="constrained")
    funds, risk = figure.subplots(2, 1, sharex=True, height_ratios=(3, 1))
    funds.plot(times, [p[1] for p in points], label="Balance")
    funds.plot(times, [p[2] for p in points], linestyle="--", label="Starting balance")
    funds.set_ylabel("Funds")
    funds.legend(loc="upper left")
    funds.grid(alpha=0.3)
    risk.plot(times, [p[3] for p in points], color="tab:red")
    risk.set_ylabel("Risk ratio")
    risk.grid(alpha=0.3)
    figure.autofmt_xdate()
    path = os.path.join(folder, PICTURE)
    figure.savefig(path, dpi=100)
    print("权益曲线图:" + path)
    return path
