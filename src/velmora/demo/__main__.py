"""Runs one trading session against the paper exchange: log in, load the books,
print a short summary of funds and positions, let a market-data session carry a few ticks
to it, print funds and positions marked to them, place an order, show its fill and the
session's own funds and positions after it, and end.

    python -m velmora.demo [--folder DIR] [--timeout SECONDS]
"""
import argparse
import queue
import sys
import tempfile
import time

from velmora import linkwell, paper
from velmora.demo import account
from velmora.libs import korvane


BROKER_ID, USER_ID, PASSWORD = "9999", "demo01", "paper-pw"
AUTH_CODE, BALANCE = "0000000000000000", 2_000_000.0
# The ticks the exchange publishes once the session has started: instrument, new last price.
MOVES = [("rb2601", 3560.0), ("m2605", 2880.0), ("IF2601", 3950.0)]
# The order placed once the ticks are in: it buys at the offer, which the exchange fills.
ORDER = dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open", Volume=2,
             LimitPrice=3521.0, HedgeFlag="1", advanced=None, OrderMemo="demo",
             avoid_self_trade=False)


def summary(funds, positions):
    lines = ["", "资金:"]
    for key in ("Balance", "Available", "CurrMargin", "PositionProfit", "CloseProfit",
                "Commission"):
        if key in funds:
            lines.append(f"  {key:<16}{funds[key]:>16,.2f}")
    held = [(iid, side, pos) for iid, pos in sorted(positions.items())
            for side in ("long", "short") if pos[f"pos_{side}"] > 0]
    lines.append(f"持仓 ({len(held)}):")
    lines.append(f"  {'合约':<14}{'方向':<4}{'总仓':>6}{'今仓':>6}{'昨仓':>6}{'持仓均价':>12}"
                 f"{'持仓盈亏':>14}{'保证金':>14}")
    for iid, side, pos in held:
        lines.append(f"  {iid:<16}{'多' if side == 'long' else '空':<5}"
                     f"{pos[f'pos_{side}']:>7}{pos[f'pos_{side}_today']:>7}"
                     f"{pos[f'pos_{side}_his']:>7}{pos[f'position_price_{side}']:>16,.2f}"
                     f"{pos[f'position_profit_{side}']:>18,.2f}{pos[f'margin_{side}']:>17,.2f}")
    return "\n".join(lines)


def wait_until(predicate, timeout, what):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            raise TimeoutError(f"{what}未在 {timeout} 秒内完成")
        time.sleep(0.01)


def ticked(exchange, md, api, timeout):
    """Publishes MOVES once the market-data session has subscribed them, waits until the
    trading session holds them, and returns the lines that show them."""
    wait_until(lambda: all(iid in md._Quote for iid, _ in MOVES), timeout, "行情订阅")
    base = {q["InstrumentID"]: q for q in account.quotes()}
    lines = ["", f"行情 ({len(MOVES)}):"]
    for iid, price in MOVES:
        q = base[iid]
        base[iid] = dict(q, LastPrice=price, Volume=q["Volume"] + 1, UpdateTime="09:31:00")
        exchange.publish(base[iid])
        lines.append(f"  {iid:<16}{q['LastPrice']:>12,.2f} ->{price:>12,.2f}")
    # The listed spreads of a moved leg follow it, as the exchange quotes them; the others keep
    # their quotes (published again, their older time would turn the exchange's clock back).
    moved = {iid for iid, _ in MOVES}
    followed = {f"SP {a}&{b}" for a, b in account.SPREADS if a in moved or b in moved}
    for q in account.spread_quotes(base):
        if q["InstrumentID"] in followed:
            exchange.publish(q)

    def arrived():
        held = api._Quote
        return all(iid in held and held[iid]["LastPrice"] == price for iid, price in MOVES)
    wait_until(arrived, timeout, "行情盯市")
    return lines


def filled(api, events, timeout):
    """Places ORDER, waits for the session to book its fill (the trade event comes after the
    position and funds events of the same booking), and returns the lines that show it."""
    answer = api.insert_order(dict(ORDER))
    if not isinstance(answer, dict):
        raise RuntimeError(f"报单失败: {answer}")
    (order_id,) = answer
    wanted, trades = ORDER["Volume"], {}
    end = time.monotonic() + timeout
    while sum(t["Volume"] for t in trades.values()) < wanted:
        left = end - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"报单成交未在 {timeout} 秒内完成")
        try:
            event = events.get(timeout=left)
        except queue.Empty:
            continue
        sys_id = api._OrderDict[order_id]["OrderSysID"]
        trades.update({k: t for k, t in event.get("trade", {}).items()
                       if t["OrderSysID"] == sys_id})
    lines = ["", f"成交 ({len(trades)}):"]
    for t in trades.values():
        side = ("买" if t["Direction"] == "0" else "卖") + ("开" if t["OffsetFlag"] == "0" else "平")
        lines.append(f"  {t['InstrumentID']:<16}{side}{t['Volume']:>7}{t['Price']:>16,.2f}"
                     f"  {t['TradeTime']}")
    return lines


def run(folder, timeout):
    exchange = paper.Exchange(account.TRADING_DAY)
    front = exchange.open_trader_front()
    md_front = exchange.open_md_front()
    exchange.add_account(BROKER_ID, USER_ID, PASSWORD, AuthCode=AUTH_CODE, Balance=BALANCE)
    account.load(exchange, USER_ID)

    notify = {name: linkwell.ThreadChan()
              for name in ("rtn_queue", "quote_queue", "ans_queue", "ans_order_queue")}
    # The two sessions share the subscription and quote channels: the trading side asks for
    # the instruments it holds, the market-data side subscribes them and hands on their ticks.
    subscribe, quotes = linkwell.ThreadChan(), linkwell.ThreadChan()
    md = korvane.MdApi(BROKER_ID, USER_ID, PASSWORD, MdFrontAddr=[md_front.address],
                       Subscribequeue=subscribe, quote_queue=quotes, flowfile=folder)
    api = korvane.TraderApi(BROKER_ID, USER_ID, PASSWORD, AuthCode=AUTH_CODE,
                            TradeFrontAddr=[front.address], Reqqueue=linkwell.ThreadChan(),
                            Orderqueue=linkwell.ThreadChan(), Subscribequeue=subscribe,
                            quote_queue=quotes, Notify=notify, flowfile=folder)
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
        # The session's own position records, as its start-up computed them.
        print(summary(funds, api.get_position()))
        if ready is not True:
            return 1
        steps = [(lambda: ticked(exchange, md, api, timeout), "盯市后资金:"),
                 (lambda: filled(api, notify["rtn_queue"], timeout), "成交后资金:")]
        for step, title in steps:
            try:
                lines = step()
            except (TimeoutError, RuntimeError) as e:
                print(e, file=sys.stderr)
                return 1
            # The quote thread marks, and the trade consumer books, under the session's lock:
            # once it is ours, the marks of the last tick and the booked fill are in.
            with api.data_lock:
                funds, positions = api.get_account(), api.get_position()
            print("\n".join(lines))
            print(summary(funds, positions).replace("资金:", title, 1))
        return 0
    finally:
        api.Release()
        subscribe.put("exception")
        md.Release()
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
