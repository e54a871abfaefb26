"""What the backtest-session suites share: an engine whose every member the test sets, quote rows
for it, a session built on it with its channels, a strategy loop, and ending the session."""

from datetime import datetime, timedelta

import polars as pl
import pytest

from velmora import linkwell
from velmora.libs import _coretest, korvane

BALANCE = 100000.0
T0 = datetime(2026, 1, 5, 9, 0, 0)

INSTRUMENTS = {
    "rb2610": dict(InstrumentID="rb2610", ExchangeID="SHFE", VolumeMultiple=10, PriceTick=1.0,
                   ProductClass="1", OptionsType="", StrikePrice=0.0, OpenRatioByMoney=0.1,
                   OpenRatioByVolume=3.0),
    "m2609": dict(InstrumentID="m2609", ExchangeID="DCE", VolumeMultiple=10, PriceTick=1.0,
                  ProductClass="1", OptionsType="", StrikePrice=0.0, OpenRatioByMoney=0.1,
                  OpenRatioByVolume=1.5),
}


def row(instrument, moment, last, day="20260105", volume=10):
    """A recorded quote; its own moment (ctp_datetime) half a second after its time point."""
    return dict(InstrumentID=instrument, TradingDay=day, ActionDay=day, LastPrice=last,
                LowerLimitPrice=last - 300.0, UpperLimitPrice=last + 300.0,
                PreSettlementPrice=last, Volume=volume, Turnover=last * volume * 10.0,
                BidPrice1=last - 1.0, AskPrice1=last + 1.0, BidVolume1=5, AskVolume1=5,
                UpdateTime=moment.strftime("%H:%M:%S"), datetime=moment,
                ctp_datetime=moment + timedelta(milliseconds=500))


def blank():
    return {"InstrumentID": None}


class Engine:
    """An engine object with the members the session reads, each set by the test, and a record
    of the calls it received."""

    def __init__(self, rows, *, instruments=None, balance=BALANCE, start=None, end=None,
                 result_file=None, draw_line=False, metrics=None):
        self.symbol_infos = dict(instruments if instruments is not None else INSTRUMENTS)
        self.balance = balance
        self.quote_dfs = [iter(entry) for entry in rows]
        height = min((len(entry) for entry in rows), default=0)
        self.union_time = pl.DataFrame({"datetime": [T0 + timedelta(seconds=i)
                                                     for i in range(height)]})
        self.data_dfs = [pl.DataFrame(entry) for entry in rows]
        self.start_datetime = start if start is not None else T0
        self.end_datetime = end if end is not None else T0 + timedelta(days=2)
        self.result_file = result_file
        self.draw_line = draw_line
        self.metrics = metrics if metrics is not None else {}
        self.calls = []

    def push_draw_data(self, *args, **kwargs):
        self.calls.append(("push_draw_data", args, kwargs))

    def calculate_risk_metrics(self, datas):
        self.calls.append(("calculate_risk_metrics", datas))
        if isinstance(self.metrics, Exception):
            raise self.metrics
        return self.metrics

    def finish_backtest(self, datas):
        self.calls.append(("finish_backtest", datas))


# The longest a run waits for an answer or a quote: a safety net, far above its time on a busy
# machine (four copies of the suites, sanitizers included); it costs nothing when the item comes.
WAIT = 60


class Run:
    """A backtest session (a TraderBackTestApi, or cls, a subclass) on its own channels: Reqqueue,
    the session's quote channel (quote_chan when given), and the user's Notify channels."""

    def __init__(self, engine, folder, *, notify_keys=("rtn_queue", "quote_queue", "ans_queue"),
                 own_quotes=True, requests=True, req=None, subscribe=None, quote_chan=None,
                 cls=korvane.TraderBackTestApi, **kw):
        self.req = req if req is not None else linkwell.ThreadChan() if requests else None
        self.own = quote_chan if quote_chan is not None else (
            linkwell.ThreadChan() if own_quotes else None)
        self.chans = {k: linkwell.ThreadChan() for k in notify_keys}
        self.api = cls("", "", "", engine, Reqqueue=self.req, Notify=self.chans,
                       quote_queue=self.own, Subscribequeue=subscribe, flowfile=str(folder),
                       s="bt", **kw)
        self.next_id = 0

    def request(self, name, **params):
        """Puts a request and returns its answer."""
        self.next_id += 1
        self.req.put(dict(reqfuncname=name, ReqID=self.next_id, **params))
        answer = self.chans["ans_queue"].get(timeout=WAIT)
        if answer is True:  # the ready answer, not taken yet
            answer = self.chans["ans_queue"].get(timeout=WAIT)
        return answer[self.next_id]

    def events(self):
        out = []
        while not self.chans["rtn_queue"].empty():
            out.append(self.chans["rtn_queue"].get_nowait())
        return out

    def quotes(self, on_quote=None, timeout=WAIT):
        """Takes the quotes until the end marker, calling on_quote(quote) for each."""
        seen = []
        while True:
            m = self.chans["quote_queue"].get(timeout=timeout)
            if "backtestfinished" in m:
                return seen
            seen.append(m["quote"])
            if on_quote:
                on_quote(m["quote"])

    def end(self):
        """Stops every worker of the session."""
        if self.req is not None:
            self.req.put("exception")
        if self.own is not None:
            self.own.put("exception")
        for name in ("_sendReqQryqueue", "_sendOnRspqueue", "_save_data_queue"):
            getattr(self.api, name).put("exception")
        for worker in ("sendreqqry", "sendrsp", "reqoperation", "savedata"):
            getattr(self.api, worker).join(5)


def log_text(folder):
    """Every session log line written under folder."""
    return "".join(p.read_text() for p in (folder / "logs").rglob("*.txt"))


def order(quote, direction, offset, volume=1, price=None):
    return dict(InstrumentID=quote["InstrumentID"],
                ExchangeID=INSTRUMENTS[quote["InstrumentID"]]["ExchangeID"],
                Direction=direction, Offset=offset, Volume=volume,
                LimitPrice=quote["LastPrice"] if price is None else price, _signal_quote=quote)


@pytest.fixture
def settings():
    """settings(name=value, ...): process settings for one test, restored after it."""
    saved = {}

    def set_values(**values):
        for name, value in values.items():
            saved.setdefault(name, getattr(_coretest.settings, name))
            setattr(_coretest.settings, name, value)

    yield set_values
    for name, value in saved.items():
        setattr(_coretest.settings, name, value)


@pytest.fixture
def quick():
    """The workers look for the login every few milliseconds."""
    saved = _coretest.settings.login_poll
    _coretest.settings.login_poll = 0.005
    yield
    _coretest.settings.login_poll = saved


@pytest.fixture
def run(tmp_path, quick):
    """run(engine, **kw): a session on the engine, ended after the test."""
    made = []

    def make(engine, **kw):
        if engine.result_file is None:
            engine.result_file = str(tmp_path)
        r = Run(engine, tmp_path, **kw)
        made.append(r)
        return r

    yield make
    for r in made:
        r.end()
