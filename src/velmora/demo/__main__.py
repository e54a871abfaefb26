"""Runs one trading session against the paper exchange: log in, load the books,
print a short summary of funds and positions, and end.

    python -m velmora.demo [--folder DIR] [--timeout SECONDS]
"""
import argparse
import datetime
import queue
import sys
import tempfile

from velmora import linkwell, paper
from velmora.demo import account
from velmora.libs import korvane


def previous_weekday(day):
    day -= datetime.timedelta(days=1)
    while day.weekday() >= 5:
        day -= datetime.timedelta(days=1)
    return day


def summary(funds, positions):
    lines = ["", "资金:"]
    for key in ("Balance", "Available", "CurrMargin", "PositionProfit", "CloseProfit",
                "Commission"):
        if key in funds:
            lines.append(f"  {key:<16}{funds[key]:>16,.2f}")
    lines.append(f"持仓 ({len(positions)}):")
    for iid, pos in sorted(positions.items()):
        shown = {k: v for k, v in pos.items() if k in (
            "Direction", "Position", "TodayPosition", "YdPosition", "OpenCost",
            "PositionProfit", "Margin", "LongPosition", "ShortPosition")}
        lines.append(f"  {iid:<24}{shown}")
    return "\n".join(lines)


def run(folder, timeout):
    today = datetime.date.today()
    trading_day = today.strftime("%Y%m%d")
    earlier_day = previous_weekday(today).strftime("%Y%m%d")
    exchange = paper.Exchange(trading_day)
    front = exchange.open_trader_front()
    account.load(exchange, trading_day, earlier_day)

    notify = {name: linkwell.ThreadChan()
              for name in ("rtn_queue", "quote_queue", "ans_queue", "ans_order_queue")}
    api = korvane.TraderApi(account.BROKER_ID, account.USER_ID, account.PASSWORD,
                            AppID=account.APP_ID, AuthCode=account.AUTH_CODE,
                            TradeFrontAddr=[front.address], Reqqueue=linkwell.ThreadChan(),
                            Orderqueue=linkwell.ThreadChan(), Notify=notify, flowfile=folder)
    try:
        try:
            ready = notify["ans_queue"].get(timeout=timeout)
        except queue.Empty:
            print(f"登录与加载未在 {timeout} 秒内完成", file=sys.stderr)
            return 1
        funds, positions = {}, {}
        while not notify["rtn_queue"].empty():
            event = notify["rtn_queue"].get_nowait()
            if "account" in event:
                funds = event["account"]
            elif "pos" in event:
                positions.update(event["pos"])
        print(summary(funds, positions))
        return 0 if ready is True else 1
    finally:
        api.Release()
        exchange.close()


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m velmora.demo", description=__doc__.split("\n")[0])
    parser.add_argument("--folder", help="root of the log and flow folders (default: a temporary one)")
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args(argv)
    if args.folder:
        return run(args.folder, args.timeout)
    with tempfile.TemporaryDirectory(prefix="velmora-demo-") as folder:
        return run(folder, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
