"""Runs one trading session against the paper exchange: log in, load the books,
print a short summary of funds and positions, and end.

    python -m velmora.demo [--folder DIR] [--timeout SECONDS]
"""
import argparse
import queue
import sys
import tempfile

from velmora import linkwell, paper
from velmora.demo import account
from velmora.libs import korvane


BROKER_ID, USER_ID, PASSWORD = "9999", "demo01", "paper-pw"
AUTH_CODE, BALANCE = "0000000000000000", 2_000_000.0


def summary(funds, positions):
    lines = ["", "资金:"]
    for key in ("Balance", "Available", "CurrMargin", "PositionProfit", "CloseProfit",
                "Commission"):
        if key in funds:
            lines.append(f"  {key:<16}{funds[key]:>16,.2f}")
    lines.append(f"持仓 ({len(positions)}):")
    lines.append(f"  {'合约':<14}{'方向':<4}{'总仓':>6}{'今仓':>6}{'昨仓':>6}{'持仓盈亏':>14}{'保证金':>14}")
    side = {"2": "多", "3": "空", "1": "净"}
    for pos in sorted(positions, key=lambda p: (p["InstrumentID"], p["PosiDirection"])):
        lines.append(f"  {pos['InstrumentID']:<16}{side.get(pos['PosiDirection'], '?'):<5}"
                     f"{pos['Position']:>7}{pos['TodayPosition']:>7}{pos['YdPosition']:>7}"
                     f"{pos['PositionProfit']:>18,.2f}{pos['UseMargin']:>17,.2f}")
    return "\n".join(lines)


def run(folder, timeout):
    exchange = paper.Exchange(account.TRADING_DAY)
    front = exchange.open_trader_front()
    exchange.add_account(BROKER_ID, USER_ID, PASSWORD, AuthCode=AUTH_CODE, Balance=BALANCE)
    account.load(exchange, USER_ID)

    notify = {name: linkwell.ThreadChan()
              for name in ("rtn_queue", "quote_queue", "ans_queue", "ans_order_queue")}
    api = korvane.TraderApi(BROKER_ID, USER_ID, PASSWORD, AuthCode=AUTH_CODE,
                            TradeFrontAddr=[front.address], Reqqueue=linkwell.ThreadChan(),
                            Orderqueue=linkwell.ThreadChan(), Notify=notify, flowfile=folder)
    try:
        try:
            ready = notify["ans_queue"].get(timeout=timeout)
        except queue.Empty:
            print(f"登录与加载未在 {timeout} 秒内完成", file=sys.stderr)
            return 1
        funds = {}
        while not notify["rtn_queue"].empty():
            event = notify["rtn_queue"].get_nowait()
            if "account" in event:
                funds = event["account"]
        # The broker's own position records, as the start-up loaded them.
        positions = [p for p in api._PositionDict.values() if p["Position"] > 0]
        print(summary(funds, positions))
        return 0 if ready is True else 1
    finally:
        api.Release()
        exchange.close()


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m velmora.demo",
                                     description=__doc__.split("\n")[0])
    parser.add_argument("--folder",
                        help="root of the log and flow folders (default: a temporary one)")
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args(argv)
    if args.folder:
        return run(args.folder, args.timeout)
    with tempfile.TemporaryDirectory(prefix="velmora-demo-") as folder:
        return run(folder, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
