"""The query path and the start-up, the session beside the bare API under it (the floor).

Run by hand after `make install`: .venv/bin/python bench/query_path.py [--rounds N]
The floor is `velmora.libs.thosttraderapi` driven from Python: a Python Spi that keeps each
answer record as the binding hands it over (matching the trades to their orders through a dict
at the end of the trade query), the caller waiting for the last answer of each request
before it sends the next, as the session's query sender does. The session is `TraderApi`. Both
run against the same paper exchange, ALTERNATELY in this one process run, on the demo account's
book and on 100x and 1000x it (every order, trade, position detail and combination copied under
new ids).
Printed, each as session / floor:
- funds query round trip, p50 (`get_account_ctp` against ReqQryTradingAccount);
- position query round trip, p50 (the session's keyed query against ReqQryInvestorPosition);
- start-up processing, median: from the login answer to the end of loading (the session's
  start-up done on "ans_queue"; the floor's last funds answer), the same queries in the same
  order;
- the trades step of the start-up: from sending the trade query to sending the next query;
  with the 1000x book's step against the 100x book's (linear: about 10x).
--cpus keeps the process (every thread it starts) on the CPUs given.
Then the log: lines a second written by `logs_txt` into a folder, beside Python appending the
same lines to a file it keeps open.
"""

import argparse
import os
import queue
import re
import statistics
import sys
import tempfile
import threading
import time
from datetime import datetime

from velmora import linkwell, paper
from velmora.demo import account
from velmora.libs import _coretest, korvane
from velmora.libs import thosttraderapi as td

BROKER, USER, PASSWORD, AUTH = "9999", "demo01", "paper-pw", "0000000000000000"
LIMIT = 1_000_000  # request limits the front reports: no flow control in the way
WAIT = 120.0


# ---- the book, scaled -------------------------------------------------------------------------

def renumbered(text, k, step):
    """A numeric id moved on by k*step, right-aligned in the same width (wider when it must)."""
    return str(int(text) + k * step).rjust(len(text))


def scaled_book(copies):
    """The demo account's orders, trades, position details and combination details `copies`
    times over: each copy under new order references, exchange order ids, trade ids and
    combination ids."""
    orders, trades, details, combined = [], [], [], []
    for k in range(copies):
        for o in account.orders():
            orders.append(dict(o, OrderRef=renumbered(o["OrderRef"], k, 100),
                               OrderSysID=renumbered(o["OrderSysID"], k, 10_000)))
        for t in account.trades():
            trades.append(dict(t, OrderRef=renumbered(t["OrderRef"], k, 100),
                               OrderSysID=renumbered(t["OrderSysID"], k, 10_000),
                               TradeID=renumbered(t["TradeID"], k, 1_000)))
        for d in account.position_details():
            details.append(dict(d, TradeID=renumbered(d["TradeID"], k, 1_000)))
        for c in account.combine_details():
            combined.append(dict(c, TradeID=renumbered(c["TradeID"], k, 1_000),
                                 ComTradeID=renumbered(c["ComTradeID"], k, 1_000)))
    return orders, trades, details, combined


def exchange_with(copies):
    ex = paper.Exchange(account.TRADING_DAY, FTDPkgFreq=LIMIT, QryFreq=LIMIT)
    front = ex.open_trader_front()
    ex.add_account(BROKER, USER, PASSWORD, AuthCode=AUTH, Balance=2_000_000.0)
    ex.load_instruments(account.instruments())
    ex.load_margin_rates(account.margin_rates())
    ex.load_commission_rates(account.commission_rates())
    ex.load_option_trade_costs(account.option_costs())
    orders, trades, details, combined = scaled_book(copies)
    ex.load_position_details(USER, details)
    ex.load_combine_details(USER, combined)
    ex.load_orders(USER, orders)
    ex.load_trades(USER, trades)
    for q in account.quotes():
        ex.publish(q)
    return ex, front, (len(orders), len(trades), len(details))


# ---- the floor: the bare API with a Python Spi -------------------------------------------------

def answer(name):
    def callback(self, record, info, n, last):
        if record is not None:
            self.records.setdefault(name, []).append(record)
        if last:
            self.last_answer(name)
    callback.__name__ = name
    return callback


ANSWERS = ["OnRspAuthenticate", "OnRspUserLogin", "OnRspSettlementInfoConfirm",
           "OnRspQryInstrument", "OnRspQryBrokerTradingParams", "OnRspQryOrder",
           "OnRspQryInvestorPosition", "OnRspQryInvestorPositionCombineDetail",
           "OnRspQryInvestorPositionDetail", "OnRspQryInstrumentMarginRate",
           "OnRspQryInstrumentCommissionRate", "OnRspQryOptionInstrCommRate",
           "OnRspQryOptionInstrTradeCost", "OnRspQryDepthMarketData", "OnRspQryTradingAccount"]


class FloorSpi(td.CThostFtdcTraderSpi):
    locals().update({n: answer(n) for n in ANSWERS})

    def __init__(self):
        super().__init__()
        self.records, self.done = {}, queue.SimpleQueue()
        self.login_at = None
        self.orders, self.fills = {}, {}

    def OnFrontConnected(self):
        self.done.put("OnFrontConnected")

    def OnRspUserLogin(self, record, info, n, last):
        self.login_at = time.perf_counter()
        self.records["OnRspUserLogin"] = [record]
        self.done.put("OnRspUserLogin")

    def OnRspQryTrade(self, record, info, n, last):
        if record is not None:
            self.records.setdefault("OnRspQryTrade", []).append(record)
        if last:
            # Each order's trades, found through a dict keyed by the order.
            orders = {(o.ExchangeID, o.OrderSysID): o
                      for o in self.records.get("OnRspQryOrder", [])}
            fills = {}
            for t in self.records.get("OnRspQryTrade", []):
                key = (t.ExchangeID, t.OrderSysID)
                if key in orders:
                    fills.setdefault(key, []).append(t)
            self.orders, self.fills = orders, fills
            self.last_answer("OnRspQryTrade")

    def last_answer(self, name):
        self.done.put(name)


class Floor:
    def __init__(self, front, folder):
        self.spi = FloorSpi()
        self.api = td.CThostFtdcTraderApi.CreateFtdcTraderApi(folder + "/")
        self.api.RegisterFront(front.address)
        self.api.RegisterSpi(self.spi)
        self.api.SubscribePrivateTopic(td.THOST_TERT_QUICK)
        self.api.SubscribePublicTopic(td.THOST_TERT_QUICK)
        self.n = 0
        self.steps = {}

    def ask(self, request, field):
        self.n += 1
        assert getattr(self.api, request)(field, self.n) == 0, request
        self.spi.done.get(timeout=WAIT)

    def start(self):
        """Logs in and loads as the session does; returns (processing seconds, trades step)."""
        self.api.Init()
        assert self.spi.done.get(timeout=WAIT) == "OnFrontConnected"
        self.ask("ReqAuthenticate", td.CThostFtdcReqAuthenticateField(
            BrokerID=BROKER, UserID=USER, AuthCode=AUTH))
        self.ask("ReqUserLogin", td.CThostFtdcReqUserLoginField(
            BrokerID=BROKER, UserID=USER, Password=PASSWORD))
        inv = dict(BrokerID=BROKER, InvestorID=USER)
        self.ask("ReqSettlementInfoConfirm", td.CThostFtdcSettlementInfoConfirmField(**inv))
        self.ask("ReqQryInstrument", td.CThostFtdcQryInstrumentField())
        self.ask("ReqQryBrokerTradingParams", td.CThostFtdcQryBrokerTradingParamsField(**inv))
        self.ask("ReqQryOrder", td.CThostFtdcQryOrderField(**inv))
        before = time.perf_counter()
        self.ask("ReqQryTrade", td.CThostFtdcQryTradeField(**inv))
        trades_step = time.perf_counter() - before
        self.ask("ReqQryInvestorPosition", td.CThostFtdcQryInvestorPositionField(**inv))
        self.ask("ReqQryInvestorPositionCombineDetail",
                 td.CThostFtdcQryInvestorPositionCombineDetailField(**inv))
        self.ask("ReqQryInvestorPositionDetail",
                 td.CThostFtdcQryInvestorPositionDetailField(**inv))
        self.ask("ReqQryInstrumentMarginRate", td.CThostFtdcQryInstrumentMarginRateField(
            HedgeFlag="1", **inv))
        self.ask("ReqQryInstrumentCommissionRate",
                 td.CThostFtdcQryInstrumentCommissionRateField(**inv))
        self.ask("ReqQryOptionInstrCommRate", td.CThostFtdcQryOptionInstrCommRateField(**inv))
        options = {i.InstrumentID: i for i in self.spi.records["OnRspQryInstrument"]
                   if i.ProductClass == "2"}
        # Each record handed over is the Spi's own copy.
        assert len({i.InstrumentID for i in options.values()}) == len(options)
        details = self.spi.records.get("OnRspQryInvestorPositionDetail", [])
        closed = list(dict.fromkeys(d.InstrumentID for d in details if d.Volume == 0))
        held = list(dict.fromkeys(d.InstrumentID for d in details if d.Volume != 0))
        for iid in closed:
            if iid in options:
                self.trade_cost(options[iid], inv)
                self.ask("ReqQryOptionInstrCommRate",
                         td.CThostFtdcQryOptionInstrCommRateField(**inv))
            else:
                self.ask("ReqQryInstrumentMarginRate", td.CThostFtdcQryInstrumentMarginRateField(
                    InstrumentID=iid, HedgeFlag="1", **inv))
                self.ask("ReqQryInstrumentCommissionRate",
                         td.CThostFtdcQryInstrumentCommissionRateField(InstrumentID=iid, **inv))
        for iid in held:
            if iid in options:
                self.trade_cost(options[iid], inv)
            self.ask("ReqQryDepthMarketData", td.CThostFtdcQryDepthMarketDataField(
                InstrumentID=iid))
        self.ask("ReqQryTradingAccount", td.CThostFtdcQryTradingAccountField(**inv))
        return time.perf_counter() - self.spi.login_at, trades_step

    def trade_cost(self, ins, inv):
        self.ask("ReqQryOptionInstrTradeCost", td.CThostFtdcQryOptionInstrTradeCostField(
            InstrumentID=ins.InstrumentID, InputPrice=ins.StrikePrice, UnderlyingPrice=0,
            HedgeFlag="1", **inv))

    def funds(self):
        self.ask("ReqQryTradingAccount", td.CThostFtdcQryTradingAccountField(
            BrokerID=BROKER, InvestorID=USER))
        return self.spi.records["OnRspQryTradingAccount"][-1]

    def positions(self):
        self.spi.records["OnRspQryInvestorPosition"] = []
        self.ask("ReqQryInvestorPosition", td.CThostFtdcQryInvestorPositionField(
            BrokerID=BROKER, InvestorID=USER))
        return self.spi.records["OnRspQryInvestorPosition"]

    def close(self):
        self.api.Release()
        self.api.Join()


# ---- the session ------------------------------------------------------------------------------

STAMP = r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})"


def log_times(folder):
    """(login answer, [(sent query label, stamp)]) from the session's log, as epoch seconds."""
    text = ""
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(".txt"):
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    text += f.read()

    def epoch(s):
        return datetime.strptime(s, "%Y-%m-%d %H:%M:%S.%f").timestamp()
    login = epoch(re.search(STAMP + r" -账户登录成功", text).group(1))
    sent = [(m.group(2), epoch(m.group(1)))
            for m in re.finditer(STAMP + r" -([^:\n]+):发送成功", text)]
    return login, sent


class Session:
    def __init__(self, front, folder):
        self.folder = folder
        self.ans = linkwell.ThreadChan()
        self.started = time.time()
        self.api = korvane.TraderApi(
            BROKER, USER, PASSWORD, AuthCode=AUTH, TradeFrontAddr=[front.address],
            Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
            Notify={"ans_queue": self.ans, "rtn_queue": linkwell.ThreadChan()},
            flowfile=folder)

    def start(self):
        assert self.ans.get(timeout=WAIT) is True
        done = time.time()
        login, sent = log_times(self.folder)
        labels = [label for label, _ in sent]
        i = labels.index("查询成交单")
        return done - login, sent[i + 1][1] - sent[i][1]

    def funds(self):
        return self.api.get_account_ctp({})

    def positions(self):
        got = _coretest.requests_query(self.api, "ReqQryInvestorPosition", {},
                                       result_timeout=0.0)
        assert got["outcome"] == "Success", got
        return got

    def close(self):
        self.api.Release()


# ---- the runs ---------------------------------------------------------------------------------

def settings():
    # Request limits are the front's rule, not the session's cost: a window of a microsecond
    # lets every request through at once.
    for name, value in dict(login_poll=0.001, front_probe_timeout=0.5,
                            flow_control_window=1e-6).items():
        setattr(_coretest.settings, name, value)


def started(kind, front, root, n):
    folder = os.path.join(root, f"{kind.__name__}-{n}")
    while os.path.exists(folder):
        folder += "+"
    os.makedirs(folder)
    side = kind(front, folder)
    return side, side.start()


def start_ups(front, root, rounds):
    """{side: [(processing, trades step)]}, floor and session in turn."""
    out = {"floor": [], "session": []}
    for n in range(rounds):
        for name, kind in (("floor", Floor), ("session", Session)):
            side, figures = started(kind, front, root, n)
            side.close()
            out[name].append(figures)
    return out


def p50_round_trips(floor, session, call, count, chunk=50):
    """Median seconds of one call, floor and session alternating every `chunk` calls."""
    times = {"floor": [], "session": []}
    for _ in range(count // chunk):
        for name, side in (("floor", floor), ("session", session)):
            for _ in range(chunk):
                t = time.perf_counter()
                call(side)
                times[name].append(time.perf_counter() - t)
    return statistics.median(times["session"]), statistics.median(times["floor"])


def row(label, session, floor, unit=1e3, suffix="ms"):
    show(f"{label:<46}{session * unit:10.1f} {suffix} {floor * unit:10.1f} {suffix}"
          f"   x{session / floor:5.2f}")


def log_rate(folder, lines):
    """(logs_txt lines a second, Python open-file lines a second) for the same lines."""
    text = "2026-12-12 09:30:00.000000 -查询账户资金:收到响应/回报,bIsLast:True,nRequestID:7\n"
    logs = os.path.join(folder, "logs")
    t = time.perf_counter()
    for _ in range(lines):
        korvane.logs_txt(text, logs, False)
    native = lines / (time.perf_counter() - t)
    sep = "\n------------------------------\n"
    t = time.perf_counter()
    with open(os.path.join(folder, "plain.txt"), "a", encoding="utf-8") as f:
        for _ in range(lines):
            f.write(text)
            f.write(sep)
    plain = lines / (time.perf_counter() - t)
    return native, plain


OUT = sys.stdout


def show(*args, **kw):
    print(*args, **kw, file=OUT, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5, help="start-ups of each side per book")
    parser.add_argument("--calls", type=int, default=1000, help="round trips of each side")
    parser.add_argument("--cpus", help="run on these CPUs only, e.g. 2 or 2,3: where waking a "
                        "thread on an idle CPU costs tens of microseconds, one CPU compares the "
                        "work of each side rather than the machine's wake-ups")
    args = parser.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    settings()
    # What the sessions print (their log lines, the start-up spinner) goes to the null device:
    # written and flushed as on a console, kept out of the figures.
    sys.stdout = open(os.devnull, "w", encoding="utf-8")
    trades_steps = {}
    show(f"{'':<46}{'session':>13} {'floor':>13}   ratio")
    with tempfile.TemporaryDirectory(prefix="velmora-bench-") as root:
        for label, copies in (("demo book", 1), ("100x", 100), ("1000x", 1000)):
            ex, front, (n_orders, n_trades, n_details) = exchange_with(copies)
            # The small book's start-ups are short and noisy: more of them.
            rounds = {1: 3 * args.rounds, 100: args.rounds}.get(copies, max(2, args.rounds // 2))
            show(f"-- {label}: {n_orders} orders, {n_trades} trades, {n_details} details")
            if copies == 1:
                floor, _ = started(Floor, front, root, "rt")
                session, _ = started(Session, front, root, "rt")
                assert floor.funds().AccountID == session.funds()["AccountID"]
                records = len(floor.positions())
                session.positions()
                row("funds query round trip, p50", *p50_round_trips(
                    floor, session, lambda s: s.funds(), args.calls), 1e6, "us")
                row(f"position query ({records} records), p50", *p50_round_trips(
                    floor, session, lambda s: s.positions(), args.calls // 2), 1e6, "us")
                floor.close()
                session.close()
            runs = start_ups(front, root, rounds)
            s_proc = statistics.median(p for p, _ in runs["session"])
            f_proc = statistics.median(p for p, _ in runs["floor"])
            s_step = statistics.median(t for _, t in runs["session"])
            f_step = statistics.median(t for _, t in runs["floor"])
            trades_steps[copies] = (s_step, f_step)
            row("start-up processing, median", s_proc, f_proc)
            row("  trades step, median", s_step, f_step)
            ex.close()
        s100, f100 = trades_steps[100]
        s1000, f1000 = trades_steps[1000]
        show(f"trades step, 1000x book / 100x book: session x{s1000 / s100:.1f}, "
              f"floor x{f1000 / f100:.1f} (linear: about x10)")
        native, plain = log_rate(root, 20_000)
        show(f"log lines a second: logs_txt {native:,.0f}, Python to an open file {plain:,.0f}"
              f"   ratio x{plain / native:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
