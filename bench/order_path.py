"""The order path: an order put on the session's Orderqueue until its fill is booked, beside the
bare API under it (the floor), on an empty day and on days already holding many orders.

Run by hand after `make install`: .venv/bin/python bench/order_path.py [--days 0,1000,...]
    [--close-days 0,10000,100000]
One paper exchange per day, two accounts on it loaded alike: the session (`TraderApi`) trades
on one, the floor on the other. The floor is `velmora.libs.thosttraderapi` driven from Python: a
Python Spi that loads the day's orders and trades at login (as the session's start-up does) and
then keeps every order return by its order, every trade return by its trade and the position it
makes, and tells the caller once an order's trades cover its volume. Both send the same limit
orders (rb2601, two lots, buy at the offer and sell at the bid in turn: the exchange fills each
at once from a deep book). A day of N holds N orders of the session's instruments (every future
of the demo account in turn), each filled by one trade, before the session starts. Printed, each
as session / floor and ratio:
- back to back: a burst of orders put at once, until the last fill is booked ("trade" event
  for the session, the trade return for the floor), per order;
- one at a time: the time from putting an order until its fill is booked, median;
- the one-at-a-time median of each day against the empty day's, for both;
- memory: the resident size the books of a day of --memory orders add, against the empty day,
  each side started in a process of its own (`--memory 0` skips it);
- close-heavy days (--close-days): a day made of round trips on DCE, CZCE, CFFEX and SHFE (an
  open, then its close, in time order), then round trips of the run on each: the median time of
  each exchange's closes from sending to fill, session / floor and against the first day; and the
  session's save thread's CPU (its own thread's time) per order, against the first day.
The session holds the traded instrument's quote (one tick on its quote channel), as a strategy
trading on its quotes does; its events are read off "rtn_queue" as a user would (each becoming a
dict), its order answers off "ans_order_queue".
"""

import argparse
import ctypes
import gc
import os
import queue
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from velmora import linkwell, paper
from velmora.demo import account
from velmora.libs import _coretest, korvane
from velmora.libs import thosttraderapi as td

BROKER, PASSWORD, AUTH = "9999", "paper-pw", "0000000000000000"
USERS = {"session": "sess01", "floor": "floor01"}
LIMIT = 1_000_000  # request limits the front reports: no flow control in the way
WAIT = 600.0
INSTRUMENT, EXCHANGE, ASK, BID = "rb2601", "SHFE", 3521.0, 3519.0
VOLUME = 2


# ---- the day --------------------------------------------------------------------------------

def day_book(n):
    """n orders of the demo account's futures, each filled by one trade."""
    futures = [i for i in account.instruments() if i["ProductClass"] == "1"]
    orders, trades = [], []
    for k in range(n):
        ins = futures[k % len(futures)]
        iid, ex = ins["InstrumentID"], ins["ExchangeID"]
        ref, sys_id, trade_id = str(100_000 + k), str(5_000_000 + k), str(7_000_000 + k)
        direction = "01"[k % 2]
        price = 1000.0 + k % 97
        # The day's trades in the order they came, all before the orders of the run.
        second = k * 28_800 // max(n, 1)
        time_of_day = f"{second // 3600:02d}:{second // 60 % 60:02d}:{second % 60:02d}"
        orders.append(dict(FrontID=1, SessionID=5, OrderRef=ref.rjust(12),
                           OrderSysID=sys_id.rjust(12), InstrumentID=iid, ExchangeID=ex,
                           Direction=direction, CombOffsetFlag="0", CombHedgeFlag="1",
                           LimitPrice=price, VolumeTotalOriginal=1, VolumeTraded=1,
                           VolumeTotal=0, OrderStatus="0", InsertDate=account.TRADING_DAY,
                           InsertTime=time_of_day, OrderPriceType="2", TimeCondition="3"))
        trades.append(dict(ExchangeID=ex, OrderSysID=sys_id.rjust(12),
                           TradeID=trade_id.rjust(12), InstrumentID=iid, Direction=direction,
                           OffsetFlag="0", Price=price, Volume=1, TradeDate=account.TRADING_DAY,
                           TradeTime=time_of_day, OrderRef=ref.rjust(12), HedgeFlag="1"))
    return orders, trades


def exchange_with(n, book=day_book, details=True):
    """A paper exchange whose two accounts hold the day `book(n)` makes."""
    ex = paper.Exchange(account.TRADING_DAY, FTDPkgFreq=LIMIT, QryFreq=LIMIT)
    front = ex.open_trader_front()
    ex.load_instruments(account.instruments())
    ex.load_margin_rates(account.margin_rates())
    ex.load_commission_rates(account.commission_rates())
    ex.load_option_trade_costs(account.option_costs())
    orders, trades = book(n)
    for user in USERS.values():
        ex.add_account(BROKER, user, PASSWORD, AuthCode=AUTH, Balance=1e12)
        if details:
            ex.load_position_details(user, account.position_details())
            ex.load_combine_details(user, account.combine_details())
        ex.load_orders(user, orders)
        ex.load_trades(user, trades)
    for q in account.quotes():
        ex.publish(q)
    deep(ex)
    return ex, front


QUOTE = dict(InstrumentID=INSTRUMENT, ExchangeID=EXCHANGE, LastPrice=3520.0,
             BidPrice1=BID, BidVolume1=10**9, AskPrice1=ASK, AskVolume1=10**9,
             Volume=1000, Turnover=3.52e7, UpdateTime="09:30:00", PreSettlementPrice=3500.0,
             LowerLimitPrice=3150.0, UpperLimitPrice=3850.0)


def deep(ex):
    """The traded instrument's book: deep enough for every order of a run."""
    ex.publish(QUOTE)


def buy(k):
    return k % 2 == 0


# ---- the floor: the bare API with a Python Spi --------------------------------------------------

class FloorSpi(td.CThostFtdcTraderSpi):
    def __init__(self):
        super().__init__()
        self.done = queue.SimpleQueue()
        self.loaded = {"OnRspQryOrder": [], "OnRspQryTrade": []}
        self.orders, self.trades, self.positions, self.traded = {}, {}, {}, {}
        self.wanted = {}

    def OnFrontConnected(self):
        self.done.put("connected")

    def OnRspAuthenticate(self, record, info, n, last):
        self.done.put("answer")

    def OnRspUserLogin(self, record, info, n, last):
        self.done.put("answer")

    def OnRspSettlementInfoConfirm(self, record, info, n, last):
        self.done.put("answer")

    def OnRspQryOrder(self, record, info, n, last):
        self.loaded_record("OnRspQryOrder", record, last)

    def OnRspQryTrade(self, record, info, n, last):
        self.loaded_record("OnRspQryTrade", record, last)

    def loaded_record(self, name, record, last):
        if record is not None:
            self.loaded[name].append(record)
        if last:
            self.done.put("answer")

    def OnRspOrderInsert(self, record, info, n, last):
        self.done.put(("refused", info.ErrorMsg if info else ""))

    def OnRtnOrder(self, o):
        self.orders[(o.FrontID, o.SessionID, o.OrderRef)] = o

    def OnRtnTrade(self, t):
        self.trades[(t.ExchangeID, t.TradeID, t.Direction)] = t
        side = (t.InstrumentID, t.Direction)
        self.positions[side] = self.positions.get(side, 0) + t.Volume
        ref = t.OrderRef
        self.traded[ref] = self.traded.get(ref, 0) + t.Volume
        if self.traded[ref] >= self.wanted.get(ref, VOLUME):
            self.done.put(ref)


class Floor:
    def __init__(self, front, folder):
        self.spi = FloorSpi()
        self.api = td.CThostFtdcTraderApi.CreateFtdcTraderApi(folder + "/")
        self.api.RegisterFront(front.address)
        self.api.RegisterSpi(self.spi)
        self.api.SubscribePrivateTopic(td.THOST_TERT_QUICK)
        self.api.SubscribePublicTopic(td.THOST_TERT_QUICK)
        self.n = 0
        self.ref = 0
        self.inv = dict(BrokerID=BROKER, InvestorID=USERS["floor"])

    def ask(self, request, field):
        self.n += 1
        assert getattr(self.api, request)(field, self.n) == 0, request
        assert self.spi.done.get(timeout=WAIT) == "answer", request

    def start(self):
        self.api.Init()
        assert self.spi.done.get(timeout=WAIT) == "connected"
        self.ask("ReqAuthenticate", td.CThostFtdcReqAuthenticateField(
            BrokerID=BROKER, UserID=USERS["floor"], AuthCode=AUTH))
        self.ask("ReqUserLogin", td.CThostFtdcReqUserLoginField(
            BrokerID=BROKER, UserID=USERS["floor"], Password=PASSWORD))
        self.ask("ReqSettlementInfoConfirm", td.CThostFtdcSettlementInfoConfirmField(**self.inv))
        self.ask("ReqQryOrder", td.CThostFtdcQryOrderField(**self.inv))
        self.ask("ReqQryTrade", td.CThostFtdcQryTradeField(**self.inv))
        spi = self.spi
        for o in spi.loaded["OnRspQryOrder"]:
            spi.orders[(o.FrontID, o.SessionID, o.OrderRef)] = o
        for t in spi.loaded["OnRspQryTrade"]:
            spi.trades[(t.ExchangeID, t.TradeID, t.Direction)] = t
            side = (t.InstrumentID, t.Direction)
            spi.positions[side] = spi.positions.get(side, 0) + t.Volume
        spi.loaded = None
        return self

    def send(self, k):
        return self.send_order(INSTRUMENT, EXCHANGE, buy(k), "0", ASK if buy(k) else BID)

    def send_order(self, instrument, exchange, buying, offset, price):
        self.ref += 1
        self.n += 1
        ref = str(self.ref).rjust(12)
        order = td.CThostFtdcInputOrderField(
            BrokerID=BROKER, InvestorID=USERS["floor"], UserID=USERS["floor"],
            InstrumentID=instrument, ExchangeID=exchange, OrderRef=ref,
            Direction="0" if buying else "1", CombOffsetFlag=offset, CombHedgeFlag="1",
            LimitPrice=price, VolumeTotalOriginal=VOLUME,
            OrderPriceType="2", TimeCondition="3", VolumeCondition="1", MinVolume=1,
            ContingentCondition="1", ForceCloseReason="0")
        assert self.api.ReqOrderInsert(order, self.n) == 0
        return ref

    def booked(self, ref):
        got = self.spi.done.get(timeout=WAIT)
        assert got == ref, got

    def close(self):
        self.api.Release()
        self.api.Join()


# ---- the session --------------------------------------------------------------------------------

ORDER = dict(InstrumentID=INSTRUMENT, ExchangeID=EXCHANGE, Offset="Open", Volume=VOLUME,
             HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)


class Session:
    def __init__(self, front, folder):
        self.notify = {name: linkwell.ThreadChan()
                       for name in ("ans_queue", "rtn_queue", "ans_order_queue", "quote_queue")}
        self.orders, self.quotes = linkwell.ThreadChan(), linkwell.ThreadChan()
        self.api = korvane.TraderApi(
            BROKER, USERS["session"], PASSWORD, AuthCode=AUTH, TradeFrontAddr=[front.address],
            Reqqueue=linkwell.ThreadChan(), Orderqueue=self.orders, Notify=self.notify,
            quote_queue=self.quotes, flowfile=folder)
        self.traded = {}
        self.n = 0

    def start(self, quotes=(QUOTE,)):
        assert self.notify["ans_queue"].get(timeout=WAIT) is True
        # The traded instruments' quotes, as a strategy trading on its quotes holds them.
        for q in quotes:
            _coretest.quotes.put_tick(self.quotes, q)
        end = time.monotonic() + WAIT
        while any(q["InstrumentID"] not in self.api._Quote for q in quotes):
            assert time.monotonic() < end
            time.sleep(0.01)
        for name in ("rtn_queue", "quote_queue"):
            self.notify[name].clear()
        return self

    def send(self, k):
        return self.send_order(INSTRUMENT, EXCHANGE, buy(k), "Open", ASK if buy(k) else BID)

    def send_order(self, instrument, exchange, buying, offset, price):
        self.n += 1
        self.orders.put(dict(ORDER, InstrumentID=instrument, ExchangeID=exchange,
                             Direction="Buy" if buying else "Sell", Offset=offset,
                             LimitPrice=price, reqfuncname="insert_order", ReqID=self.n))
        return self.n

    def booked(self, _):
        """Reads the events until a fill completes an order; its answer is read too."""
        events = self.notify["rtn_queue"]
        while True:
            event = events.get(timeout=WAIT)
            trade = event.get("trade")
            if not trade:
                continue
            for t in trade.values():
                ref = t["OrderRef"]
                self.traded[ref] = self.traded.get(ref, 0) + t["Volume"]
                if self.traded[ref] >= VOLUME:
                    self.notify["ans_order_queue"].get(timeout=WAIT)
                    return

    def close(self):
        self.api.Release()
        self.quotes.put("exception")


# ---- the runs ---------------------------------------------------------------------------------

def settings():
    for name, value in dict(login_poll=0.001, front_probe_timeout=0.5,
                            flow_control_window=1e-6).items():
        setattr(_coretest.settings, name, value)


def folder_for(root, name):
    folder = os.path.join(root, name)
    while os.path.exists(folder):
        folder += "+"
    os.makedirs(folder)
    return folder


def back_to_back(side, k0, count):
    t = time.perf_counter()
    keys = [side.send(k0 + k) for k in range(count)]
    for key in keys:
        side.booked(key)
    return (time.perf_counter() - t) / count


def one_at_a_time(side, k0, count):
    times = []
    for k in range(count):
        t = time.perf_counter()
        side.booked(side.send(k0 + k))
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def run_day(root, n, rounds, burst, singles):
    """{(measure, side): seconds a order} for a day of n orders, session and floor alternating."""
    ex, front = exchange_with(n)
    sides = {"floor": Floor(front, folder_for(root, f"floor-{n}")).start(),
             "session": Session(front, folder_for(root, f"session-{n}")).start()}
    k = {name: 0 for name in sides}
    for name, side in sides.items():  # warm-up
        one_at_a_time(side, k[name], 10)
        k[name] += 10
    got = {}
    for _ in range(rounds):
        for name, side in sides.items():
            got.setdefault(("back to back", name), []).append(back_to_back(side, k[name], burst))
            k[name] += burst
            got.setdefault(("one at a time", name), []).append(
                one_at_a_time(side, k[name], singles))
            k[name] += singles
    for side in sides.values():
        side.close()
    ex.close()
    return {key: statistics.median(v) for key, v in got.items()}


# ---- the close-heavy day ----------------------------------------------------------------------

# One instrument of each exchange, its price and tick; SHFE closes today's lots by their own flag.
CLOSERS = [("m2601", "DCE", 2890.0, 1.0), ("SR601", "CZCE", 5600.0, 1.0),
           ("IF2601", "CFFEX", 3900.0, 0.2), ("rb2601", "SHFE", 3520.0, 1.0)]
CLOSE_FLAG = {"SHFE": ("3", "CloseToday")}


def deep_quote(iid, ex, price, tick):
    return dict(QUOTE, InstrumentID=iid, ExchangeID=ex, LastPrice=price, BidPrice1=price - tick,
                AskPrice1=price + tick, Turnover=price * 1e4, PreSettlementPrice=price,
                LowerLimitPrice=round(price * 0.9), UpperLimitPrice=round(price * 1.1))


def round_trip_book(n):
    """n orders, each filled by one trade: round trips of one lot on the closers in turn, an open
    then its close, in time order."""
    orders, trades = [], []
    for k in range(n):
        iid, ex, price, _ = CLOSERS[k % len(CLOSERS)]
        opening = (k // len(CLOSERS)) % 2 == 0
        flag = "0" if opening else CLOSE_FLAG.get(ex, ("1",))[0]
        direction = "0" if opening else "1"
        ref, sys_id, trade_id = str(100_000 + k), str(5_000_000 + k), str(7_000_000 + k)
        second = k * 28_800 // max(n, 1)
        time_of_day = f"{second // 3600:02d}:{second // 60 % 60:02d}:{second % 60:02d}"
        orders.append(dict(FrontID=1, SessionID=5, OrderRef=ref.rjust(12),
                           OrderSysID=sys_id.rjust(12), InstrumentID=iid, ExchangeID=ex,
                           Direction=direction, CombOffsetFlag=flag, CombHedgeFlag="1",
                           LimitPrice=price, VolumeTotalOriginal=1, VolumeTraded=1,
                           VolumeTotal=0, OrderStatus="0", InsertDate=account.TRADING_DAY,
                           InsertTime=time_of_day, OrderPriceType="2", TimeCondition="3"))
        trades.append(dict(ExchangeID=ex, OrderSysID=sys_id.rjust(12),
                           TradeID=trade_id.rjust(12), InstrumentID=iid, Direction=direction,
                           OffsetFlag=flag, Price=price, Volume=1, TradeDate=account.TRADING_DAY,
                           TradeTime=time_of_day, OrderRef=ref.rjust(12), HedgeFlag="1"))
    return orders, trades


def close_exchange_with(n):
    ex, front = exchange_with(n, round_trip_book, details=False)
    quotes = [deep_quote(*c) for c in CLOSERS]
    for q in quotes:
        ex.publish(q)
    return ex, front, quotes


def thread_cpu(name):
    """Seconds of CPU the thread of this process named `name` has used."""
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/comm") as f:
                if f.read().strip() != name[:15]:
                    continue
            with open(f"/proc/self/task/{tid}/schedstat") as f:
                return int(f.read().split()[0]) / 1e9
        except OSError:
            continue
    raise LookupError(name)


def settled_cpu(name):
    """The thread's CPU seconds once it has stopped using any (its work asked for done)."""
    last = thread_cpu(name)
    while True:
        time.sleep(0.25)
        now = thread_cpu(name)
        if now == last:
            return now
        last = now


def round_trip(side, iid, ex, price, tick):
    """Opens VOLUME lots and closes them; the seconds from the close's sending to its fill."""
    side.booked(side.send_order(iid, ex, True, *open_flag(side), price + tick))
    t = time.perf_counter()
    side.booked(side.send_order(iid, ex, False, close_flag(side, ex), price - tick))
    return time.perf_counter() - t


def open_flag(side):
    return ("0",) if isinstance(side, Floor) else ("Open",)


def close_flag(side, ex):
    flag, name = CLOSE_FLAG.get(ex, ("1", "Close"))
    return flag if isinstance(side, Floor) else name


def close_day(root, n, rounds, singles):
    """{(exchange, side): median seconds of a close} and the session's save-thread CPU per
    order, for a close-heavy day of n orders, session and floor alternating."""
    ex, front, quotes = close_exchange_with(n)
    sides = {"floor": Floor(front, folder_for(root, f"cfloor-{n}")).start(),
             "session": Session(front, folder_for(root, f"csession-{n}")).start(quotes)}
    saver = sides["session"].api.savedata.name
    for side in sides.values():  # warm-up
        for c in CLOSERS:
            round_trip(side, *c)
    got, cpu, orders = {}, 0.0, 0
    for _ in range(rounds):
        for name, side in sides.items():
            if name == "session":  # the warm-up's or the last round's saves done
                before = settled_cpu(saver)
            for c in CLOSERS:
                for _ in range(singles):
                    got.setdefault((c[1], name), []).append(round_trip(side, *c))
            if name == "session":  # the saves this round asked for done
                cpu += settled_cpu(saver) - before
                orders += 2 * singles * len(CLOSERS)
    for side in sides.values():
        side.close()
    ex.close()
    return {key: statistics.median(v) for key, v in got.items()}, cpu / orders


def show_close_days(root, days, rounds, singles):
    show(f"\n-- close-heavy days: round trips of {VOLUME} lots, a close timed from its sending "
         f"to its fill")
    show(f"{'':<40}{'session':>12} {'floor':>12}   ratio")
    empty = None
    for n in days:
        t = time.perf_counter()
        got, cpu = close_day(root, n, rounds, singles)
        show(f"-- a day of {n} orders and {n} trades, round trips ({time.perf_counter() - t:.0f} s)")
        for _, exchange, _, _ in CLOSERS:
            s, f = got[(exchange, "session")], got[(exchange, "floor")]
            line = f"{exchange + ' close':<40}{s * 1e3:9.3f} ms {f * 1e3:9.3f} ms   x{s / f:6.2f}"
            if empty:
                line += f"   against the day of {empty[0]}: x{s / empty[1][exchange]:.2f}"
            show(line)
        line = f"{'save thread CPU per order':<40}{cpu * 1e3:9.3f} ms"
        if empty:
            line += f"{'':<21}against the day of {empty[0]}: x{cpu / empty[2]:.2f}"
        show(line)
        if empty is None:
            empty = (n, {e: got[(e, "session")] for _, e, _, _ in CLOSERS}, cpu)


# ---- memory -----------------------------------------------------------------------------------

def resident():
    """Resident bytes of this process, once the allocator has handed back what it can."""
    gc.collect()
    try:
        ctypes.CDLL("libc.so.6").malloc_trim(0)
    except OSError:
        pass
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def memory_child(kind, n):
    """Prints the resident bytes a side adds once started on a day of n orders."""
    settings()
    sys.stdout = open(os.devnull, "w", encoding="utf-8")
    with tempfile.TemporaryDirectory(prefix="velmora-bench-") as root:
        ex, front = exchange_with(n)
        before = resident()
        side = {"floor": Floor, "session": Session}[kind](front, folder_for(root, kind)).start()
        if kind == "session":  # the save thread's files written, the start-up's channels read
            time.sleep(1.0)
            side.notify["rtn_queue"].clear()
        added = resident() - before
        print(added, file=sys.__stdout__, flush=True)
        side.close()
        ex.close()


def memory(n):
    def added(kind, size):
        out = subprocess.run([sys.executable, __file__, "--memory-child", kind, str(size)],
                             check=True, capture_output=True, text=True)
        return int(out.stdout.split()[-1])
    return {kind: added(kind, n) - added(kind, 0) for kind in ("session", "floor")}


# ---- the report -------------------------------------------------------------------------------

OUT = sys.stdout


def show(text):
    print(text, file=OUT, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--days", default="0,1000,10000,100000",
                        help="the days' sizes in orders, comma-separated (0: an empty day)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--burst", type=int, default=100)
    parser.add_argument("--singles", type=int, default=100)
    parser.add_argument("--close-days", default="0,10000,100000",
                        help="the close-heavy days' sizes in orders ('' skips them)")
    parser.add_argument("--close-rounds", type=int, default=3)
    parser.add_argument("--close-singles", type=int, default=20,
                        help="round trips per exchange and round")
    parser.add_argument("--memory", type=int, default=100_000)
    parser.add_argument("--memory-child", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory_child:
        return memory_child(args.memory_child[0], int(args.memory_child[1]))
    settings()
    # What the session prints (its log lines) goes to the null device, kept out of the figures.
    sys.stdout = open(os.devnull, "w", encoding="utf-8")
    days = [int(d) for d in args.days.split(",") if d]
    show(f"{'':<40}{'session':>12} {'floor':>12}   ratio")
    empty = None
    with tempfile.TemporaryDirectory(prefix="velmora-bench-") as root:
        if args.close_days:
            show_close_days(root, [int(d) for d in args.close_days.split(",")],
                            args.close_rounds, args.close_singles)
        for n in days:
            t = time.perf_counter()
            got = run_day(root, n, args.rounds, args.burst, args.singles)
            show(f"-- a day of {n} orders and {n} trades ({time.perf_counter() - t:.0f} s)")
            for measure in ("back to back", "one at a time"):
                s, f = got[(measure, "session")], got[(measure, "floor")]
                show(f"{measure + ', per order':<40}{s * 1e3:9.3f} ms {f * 1e3:9.3f} ms"
                     f"   x{s / f:6.2f}")
            single = (got[("one at a time", "session")], got[("one at a time", "floor")])
            if empty is None and n == days[0]:
                empty = (n, single)
            elif empty:
                show(f"{'one at a time, against the day of ' + str(empty[0]):<40}"
                     f"{'x' + format(single[0] / empty[1][0], '.2f'):>12} "
                     f"{'x' + format(single[1] / empty[1][1], '.2f'):>12}")
    if args.memory:
        mem = memory(args.memory)
        s, f = mem["session"], mem["floor"]
        show(f"{'memory of ' + str(args.memory) + ' orders and trades':<40}"
             f"{s / 2**20:9.1f} MB {f / 2**20:9.1f} MB   x{s / f:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
