"""A long day of fills: whether booking a fill costs more as the day's books grow.

Run by hand after `make install`:
    .venv/bin/python bench/long_day.py [fills] [--batch N] [--ticks N] [--runs N]
        [--beside PYTHON]

Live: a session on a paper account books `fills` fills of rb2601 (SHFE) of another session of the
account, a buy open and a sell close-today in turn, so that the position stays flat while the
day's details, orders and trades grow by one each fill. Each fill is delivered as the front
delivers it, an order return (all traded) then its trade return, straight to the session's Spi
(the paper exchange is not asked to fill them: its own books, and what it costs to keep them,
stay out of the figures; it answers the session's queries only). A fill is timed from the
delivery of its order return to the session's trade event, the last the booking pushes (after
the position and the funds), one fill at a time. The settings are the production ones, but for
the start-up's waits.

Backtest: a TraderBackTestApi over `fills` quotes of m2601 (DCE) whose strategy opens one lot on
one quote and closes it on the next, each order put on the request channel and its answer (the
fill booked) awaited; a fill is timed from the request to its answer.

With --ticks N, the live day again with a tick of rb2601 after every N fills: the session marks
its position, details and funds to it, which the next fill must not pay for (the tick is not
timed with the fills; its own time, from the tick put on the session's quote channel to the quote
passed on, is printed beside them, by batches of --batch / N ticks).

Prints, for each, the mean and the median milliseconds of a fill over the first and the last
`--batch` fills, and last / first of the means. --beside runs the same bench in another build's
interpreter (the build before: /work/base-venv/bin/python) and prints its lines under this one's.
"""

import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tests")]

import backtest_replay  # noqa: E402
import beside  # noqa: E402
from live_session import rb_exchange, set_settings, started_sessions  # noqa: E402
from velmora import linkwell  # noqa: E402
from velmora.libs import thosttraderapi as td  # noqa: E402

DAY = "20261212"
PRICE = 3500.0
RB = dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
          VolumeMultiple=10, PriceTick=1.0, MaxLimitOrderVolume=500, MinLimitOrderVolume=1,
          ExpireDate="20260115")
# Only the start-up's waits are shortened: what a fill goes through keeps its production pace.
START_UP = {"connect_watchdog": 5.0, "login_poll": 0.02, "front_probe_timeout": 0.5}


def returns_of(n, InstrumentID, ExchangeID, Direction, OffsetFlag, price):
    """The order return (all traded) and the trade return of the day's fill n (from 0), one lot,
    of another session of the account (front 9, session 9)."""
    common = dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, OrderSysID=f"{n + 1:>12}",
                  Direction=Direction)
    order = td.CThostFtdcOrderField(
        FrontID=9, SessionID=9, OrderRef=str(n + 1), OrderStatus="0", CombOffsetFlag=OffsetFlag,
        CombHedgeFlag="1", VolumeTotalOriginal=1, VolumeTraded=1, VolumeTotal=0,
        LimitPrice=price, OrderPriceType="2", TimeCondition="3", VolumeCondition="1",
        InsertDate=DAY, InsertTime="09:30:00", TradingDay=DAY, **common)
    trade = td.CThostFtdcTradeField(
        TradeID=f"{n + 1:>12}", OrderRef=str(n + 1), OffsetFlag=OffsetFlag, HedgeFlag="1",
        Price=price, Volume=1, TradeType="0", TradeDate=DAY, TradeTime="09:30:00",
        TradingDay=DAY, **common)
    return order, trade


def fill_returns(n):
    """The returns of the day's fill n: a buy open of rb2601 on even n, the sell that closes it
    today on odd n."""
    opening = n % 2 == 0
    price = PRICE + (n % 13) - (0 if opening else 3)
    return returns_of(n, "rb2601", "SHFE", "0" if opening else "1", "0" if opening else "3",
                      price)


def trade_event_of(chan, trade_id, seen=None):
    """Takes the session's events until the trade event of trade_id; seen, a list, keeps them."""
    while True:
        event = chan.get(timeout=60.0)
        if seen is not None:
            seen.append(event)
        if isinstance(event, dict) and trade_id in (event.get("trade") or ()):
            return


def tick(n, InstrumentID="rb2601", ExchangeID="SHFE", price=PRICE):
    """A tick whose last price moves with n."""
    last = price + n % 17
    t = dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Volume=1000 + n, LastPrice=last,
             Turnover=3.5e7, PreSettlementPrice=price, LowerLimitPrice=price * 0.9,
             UpperLimitPrice=price * 1.1, UpdateTime="09:30:00", TradingDay=DAY, ActionDay=DAY)
    for k in range(1, 6):
        t.update({f"BidPrice{k}": last - k, f"BidVolume{k}": 5,
                  f"AskPrice{k}": last + k, f"AskVolume{k}": 5})
    return t


def live_day(fills, hold_answers=False, folder=None, seen=None, at_end=None,
             returns=fill_returns, account=None, tick_every=0, ticks=tick):
    """The seconds each fill of a day of `fills` took, delivery to trade event. With
    hold_answers the front never answers the session's funds and position queries after the
    start-up (the books are then those of the returns alone, the same in every run); the
    session's files go to folder, its events to the list seen, and at_end(api) is called after
    the last fill, before the session ends. returns(n) gives fill n's returns; account(ex), when
    given, loads what else the account holds before the session starts. With tick_every, a tick
    (ticks(n), by default of rb2601) reaches the session after every tick_every fills (not timed
    with them: the next fill waits until the session has passed it on)."""
    set_settings(START_UP)
    ex = rb_exchange(RB, margin=0.1, close_today=0.0002)
    if account:
        account(ex)
    front = ex.open_trader_front()
    with tempfile.TemporaryDirectory(prefix="velmora-long-day-") as scratch:
        starting = started_sessions(folder or scratch, front,
                                    Notify=lambda: {k: linkwell.ThreadChan()
                                                    for k in ("rtn_queue", "ans_queue",
                                                              "quote_queue")},
                                    quote_queue=linkwell.ThreadChan)
        start = next(starting)
        try:
            api = start()
            quotes_in, quotes_out = api._quote_queue, api._Notify["quote_queue"]
            if hold_answers:
                # A fill asks for each at most twice (its order return and its trade return).
                for request in ("ReqQryTradingAccount", "ReqQryInvestorPosition"):
                    ex.withhold_answer(request, times=2 * fills + 10)
            rtn = api._Notify["rtn_queue"]
            took = []
            live_day.tick_took = []
            for n in range(fills):
                order, trade = returns(n)
                began = time.perf_counter()
                api.OnRtnOrder(order)
                api.OnRtnTrade(trade)
                key = f"{trade.ExchangeID}_{trade.OrderSysID}_{trade.TradeID}"
                trade_event_of(rtn, key, seen)
                took.append(time.perf_counter() - began)
                if tick_every and (n + 1) % tick_every == 0:
                    began = time.perf_counter()
                    quotes_in.put(ticks(n))
                    quotes_out.get(timeout=60.0)
                    live_day.tick_took.append(time.perf_counter() - began)
            if at_end:
                at_end(api)
            return took
        finally:
            next(starting, None)
            ex.close()


def backtest_day(fills, folder=None, seen=None, at_end=None):
    """The seconds each fill of a backtest of `fills` round-trip fills took, request to answer
    (bench/backtest_replay.py's round trips); its result files go to folder."""
    with tempfile.TemporaryDirectory(prefix="velmora-long-backtest-") as scratch:
        return backtest_replay.round_trip_fills(fills, folder or scratch, seen, at_end)


def batches(took, batch):
    """(mean, median) milliseconds of the first and of the last `batch` fills."""
    def figures(xs):
        return [round(statistics.mean(xs) * 1e3, 4), round(statistics.median(xs) * 1e3, 4)]
    return {"first": figures(took[:batch]), "last": figures(took[-batch:]),
            "total": round(sum(took), 2)}


def quietly(call):
    """call() with the console held back."""
    out = sys.stdout
    sys.stdout = open(os.devnull, "w")
    try:
        return call()
    finally:
        sys.stdout.close()
        sys.stdout = out


def run_once(fills):
    batch, ticks = run_once.options.batch, run_once.options.ticks
    # The session prints its log lines: to the console they would drown the figures.
    out = {"live": batches(quietly(lambda: live_day(fills)), batch)}
    if ticks:
        took = quietly(lambda: live_day(fills, tick_every=ticks))
        out["ticked"] = batches(took, batch)
        out["ticks"] = batches(live_day.tick_took, max(1, batch // ticks))
    out["backtest"] = batches(quietly(lambda: backtest_day(fills)), batch)
    return out


def line(figures):
    def show(name, label):
        f = figures[name]
        (m1, d1), (m2, d2) = f["first"], f["last"]
        return (f"{label}: first {m1:.3f} ms (median {d1:.3f}), last {m2:.3f} ms (median "
                f"{d2:.3f}), last/first x{m2 / m1:.2f}, all {f['total']:.1f} s")
    shown = [show("live", "live")]
    if "ticked" in figures:
        shown += [show("ticked", "live with ticks"), show("ticks", "its ticks")]
    return "\n    ".join(shown + [show("backtest", "backtest")])


if __name__ == "__main__":
    p = beside.parser("fills", 10_000, "fills of the day (the backtest's too)", 1)
    p.add_argument("--batch", type=int, default=2_000, help="fills in the first and last batch")
    p.add_argument("--ticks", type=int, default=0, metavar="N",
                   help="also a day with a tick of rb2601 after every N fills")
    a = p.parse_args()
    run_once.options = a
    if not a.json:
        print(f"{a.fills} fills, batches of {a.batch}" +
              (f", a tick after every {a.ticks} fills" if a.ticks else ""), flush=True)
    beside.runs(a, os.path.abspath(__file__), run_once, line,
                ["--batch", str(a.batch), "--ticks", str(a.ticks)])
