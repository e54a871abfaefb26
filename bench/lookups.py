"""Record lookups over a large book: the session's lookups against a plain Python scan.

Run by hand after `make install`: .venv/bin/python bench/lookups.py [orders] [trades]
A ledger of the test module holds 100k orders and 100k trades (by default) on 100 instruments;
the same records as Python dicts, with every key the session shows, are the baseline's book. Each lookup is timed beside a plain
Python scan that gives the same answer (deep copies, as the lookups give), in the same run, and
the ratio is printed. The linear lookups pass the whole book once; the links between orders and
trades use the ledger's indexes by order_id and by (ExchangeID, OrderSysID).
"""

import copy
import random
import sys
import time

from velmora.libs import _coretest

SPAN = 0.5  # seconds each measurement runs at least
ALIVE, FINISHED = set("13a"), set("0245")


def book(n_orders, n_trades):
    rnd = random.Random(7)
    orders, trades = {}, {}
    for n in range(n_orders):
        oid = f"1_5_{n:>8}"
        orders[oid] = dict(order_id=oid, InstrumentID=f"rb{2600 + n % 100}", ExchangeID="SHFE",
                           OrderSysID=f"{n:>12}", OrderStatus=rnd.choice("0123a5"),
                           CombOffsetFlag=rnd.choice("0134"), Direction=rnd.choice("01"),
                           OrderMemo=f"m{n % 1000}", VolumeTraded=1, LimitPrice=3500.0 + n % 50)
    for n in range(n_trades):
        o = orders[f"1_5_{n % n_orders:>8}"]
        tid = f"SHFE_{o['OrderSysID']}_{n:>12}"
        trades[tid] = dict(trade_id=tid, TradeID=f"{n:>12}", ExchangeID="SHFE",
                           OrderSysID=o["OrderSysID"], InstrumentID=o["InstrumentID"],
                           Direction=o["Direction"], Volume=1, Price=o["LimitPrice"],
                           TradeDate="20261212", TradeTime="09:30:00")
    return orders, trades


def timed(fn):
    """Seconds per call."""
    fn()
    calls, start = 0, time.perf_counter()
    while True:
        fn()
        calls += 1
        spent = time.perf_counter() - start
        if spent >= SPAN:
            return spent / calls


def python_symbol_order(orders, ins="", status="", offset="", direction="", memo=""):
    out = []
    for o in orders.values():
        if ins and o["InstrumentID"] != ins:
            continue
        if status and not ((status == "Alive" and o["OrderStatus"] in ALIVE) or
                           (status == "Finished" and o["OrderStatus"] in FINISHED)):
            continue
        if offset and not ((offset == "Open" and o["CombOffsetFlag"] == "0") or
                           (offset == "Close" and o["CombOffsetFlag"] != "0")):
            continue
        if direction and not ((direction == "Buy" and o["Direction"] == "0") or
                              (direction == "Sell" and o["Direction"] == "1")):
            continue
        if memo and o["OrderMemo"] != memo:
            continue
        out.append(copy.deepcopy(o))
    return out


def python_order_of_trade(orders, trades, tid):
    t = trades.get(tid)
    if t is None:
        return {}
    for o in orders.values():
        if o["ExchangeID"] == t["ExchangeID"] and o["OrderSysID"] == t["OrderSysID"]:
            return copy.deepcopy(o)
    return {}


def python_trade_of_order(orders, trades, oid):
    o = orders.get(oid)
    if o is None:
        return []
    found = [copy.deepcopy(t) for t in trades.values()
             if t["ExchangeID"] == o["ExchangeID"] and t["OrderSysID"] == o["OrderSysID"]]
    want = o["VolumeTraded"] * (2 if "&" in o["InstrumentID"] else 1)
    return found if found and sum(t["Volume"] for t in found) == want else []


def ids(result):
    """What a result names: the ids of its records (the lookups' records carry every field)."""
    one = lambda r: r.get("trade_id") or r.get("order_id")  # noqa: E731
    return one(result) if isinstance(result, dict) else [one(r) for r in result]


def main(n_orders=100_000, n_trades=100_000):
    orders, trades = book(n_orders, n_trades)
    books = _coretest.lookups.Books()
    start = time.perf_counter()
    books.set_orders(orders)
    books.set_trades(trades)
    print(f"{n_orders} orders, {n_trades} trades loaded in {time.perf_counter() - start:.2f} s")
    # The baseline scans the books as the session shows them: every record with all its keys.
    orders, trades = books.orders(), books.trades()
    some_order = f"1_5_{n_orders // 2:>8}"
    some_trade = next(t for t in reversed(trades.values()))["trade_id"]
    cases = [
        ("get_symbol_order(InstrumentID)",
         lambda: books.get_symbol_order("rb2642"),
         lambda: python_symbol_order(orders, "rb2642")),
        ("get_symbol_order(Alive, Open, Buy, memo)",
         lambda: books.get_symbol_order("", "Alive", "Open", "Buy", "m7"),
         lambda: python_symbol_order(orders, "", "Alive", "Open", "Buy", "m7")),
        ("get_id_order(order_id)",
         lambda: books.get_id_order("", some_order),
         lambda: copy.deepcopy(orders[some_order])),
        ("get_id_order(memo)",
         lambda: books.get_id_order("", "", "m7"),
         lambda: python_symbol_order(orders, memo="m7")),
        ("get_symbol_trade(InstrumentID)",
         lambda: books.get_symbol_trade("rb2642"),
         lambda: [copy.deepcopy(t) for t in trades.values() if t["InstrumentID"] == "rb2642"]),
        ("get_order_of_trade(trade_id)",
         lambda: books.get_order_of_trade(some_trade),
         lambda: python_order_of_trade(orders, trades, some_trade)),
        ("get_trade_of_order(order_id)",
         lambda: books.get_trade_of_order(some_order),
         lambda: python_trade_of_order(orders, trades, some_order)),
    ]
    print(f"{'lookup':44} {'velmora':>12} {'Python scan':>12} {'ratio':>8}")
    for name, ours, theirs in cases:
        assert ids(ours()) == ids(theirs()), name
        a, b = timed(ours), timed(theirs)
        print(f"{name:44} {a * 1e6:>9.1f} us {b * 1e6:>9.1f} us {b / a:>7.1f}x")


if __name__ == "__main__":
    main(*(int(a) for a in sys.argv[1:3]))
