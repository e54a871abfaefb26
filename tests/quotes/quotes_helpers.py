"""Instruments, ticks, details and funds of the quote suites, and a session whose books the
test fills itself (its authentication is never answered, so no answer but the test's own
arrives)."""

import datetime

from velmora import linkwell
from velmora.libs._coretest import quotes as hooks

from books_helpers import answer, record, startup_answer
from live_session import wait_for

DAY = "20261212"
EARLIER = "20261201"


def expire_in(days):
    return (datetime.date.today() + datetime.timedelta(days=days)).strftime("%Y%m%d")


def instrument(iid, exchange, product, mult=10, tick=1.0, cls="1", days=30, **kw):
    return dict(dict(InstrumentID=iid, ExchangeID=exchange, ExchangeInstID=iid, ProductID=product,
                     ProductClass=cls, VolumeMultiple=mult, PriceTick=tick, InstLifePhase="1",
                     ExpireDate=expire_in(days)), **kw)


def option(iid, exchange, product, underlying, kind, strike, days=30, mult=10, **kw):
    return instrument(iid, exchange, product, mult=mult, tick=0.5, cls="2", days=days,
                      OptionsType=kind, StrikePrice=strike, UnderlyingInstrID=underlying, **kw)


INSTRUMENTS = [
    instrument("rb2601", "SHFE", "rb"),
    instrument("rb2605", "SHFE", "rb", days=150),
    instrument("m2601", "DCE", "m"),
    instrument("m2605", "DCE", "m", days=150),
    instrument("SR601", "CZCE", "SR"),
    instrument("SP m2601&m2605", "DCE", "SP", cls="3"),
    instrument("SP rb2601&m2605&x", "SHFE", "SP", cls="3"),
    option("m2601-C-2900", "DCE", "m_o", "m2601", "1", 2900.0),
]


def tick(iid, volume=100, last=3500.0, step=1.0, levels=5, **kw):
    """A tick with `levels` book levels of volume 5 around `last`, within limits of +-10 %."""
    t = dict(InstrumentID=iid, Volume=volume, LastPrice=last, Turnover=last * volume * 10,
             OpenPrice=last, HighestPrice=last, LowestPrice=last, ClosePrice=0.0,
             PreSettlementPrice=last - 10, LowerLimitPrice=last * 0.9,
             UpperLimitPrice=last * 1.1, UpdateTime="09:30:00")
    for i in range(1, 6):
        vol = 5 if i <= levels else 0
        t.update({f"BidPrice{i}": last - i * step, f"BidVolume{i}": vol,
                  f"AskPrice{i}": last + i * step, f"AskVolume{i}": vol})
    t.update(kw)
    return t


def detail(iid, exchange, direction, volume, price, opened=DAY, trade="1", **kw):
    return dict(dict(InstrumentID=iid, ExchangeID=exchange, Direction=direction, Volume=volume,
                     OpenPrice=price, OpenDate=opened, TradeID=trade, TradeType="0",
                     TimeFirstVolume=volume, LastSettlementPrice=price + 5,
                     SettlementPrice=price + 5, HedgeFlag="1", TradingDay=DAY), **kw)


def details_book(rows):
    return {f"{d['InstrumentID']}{d['OpenDate']}{d['Direction']}{d['TradeID']}{d['TradeType']}": d
            for d in rows}


def funds(**kw):
    return record("CThostFtdcTradingAccountField",
                  **dict(dict(PreBalance=1_000_000.0, Balance=1_000_000.0, CurrMargin=50_000.0,
                              CurrencyID="CNY", TradingDay=DAY), **kw))


def position(long=0, short=0, open_long=float("nan"), open_short=float("nan"), **kw):
    return dict(dict(pos_long=long, pos_short=short, open_price_long=open_long,
                     position_price_long=open_long, open_price_short=open_short,
                     position_price_short=open_short), **kw)


class Desk:
    """A logged-in session fed by the test: its instruments, details and funds are answers the
    test hands in; ticks go on its quote channel as native records (or dicts); every push
    (positions, funds, quotes) lands on one channel, in the order it was made."""

    def __init__(self, make, exchange, instruments=INSTRUMENTS, details=(), **kw):
        exchange.withhold_answer("ReqAuthenticate")
        self.pushes = linkwell.ThreadChan()
        self.md = linkwell.ThreadChan()
        self.ans = linkwell.ThreadChan()
        kw.setdefault("MarketDataqueue", [self.md])
        self.uses_md = self.md in kw["MarketDataqueue"]
        self.api = make(quote_queue=linkwell.ThreadChan(), **dict(
            dict(Notify={"rtn_queue": self.pushes, "quote_queue": self.pushes,
                         "ans_queue": self.ans}), **kw))
        assert wait_for(lambda: len(self.api._ReqID) == 1)
        answer(self.api, "OnRspQryInstrument",
               [record("CThostFtdcInstrumentField", **i) for i in instruments])
        self.api.TradingDay = DAY
        self.api._PositionDetailDict = details_book(details)

    def log_in(self, **funds_kw):
        startup_answer(self.api, "OnRspQryTradingAccount", [funds(**funds_kw)])
        assert self.ans.get(timeout=5.0) is True
        while "account" not in self.take():  # the start-up's pushes end with the funds
            pass

    def put(self, t, native=True):
        if native:
            hooks.put_tick(self.api._quote_queue, t)
        else:
            self.api._quote_queue.put(t)

    def take(self, timeout=5.0):
        return self.pushes.get(timeout=timeout)

    def flush(self):
        """Puts a marker tick; returns the pushes and the market-data quotes made before it."""
        self.marker = getattr(self, "marker", 0) + 1
        self.put(tick("SR601", volume=self.marker, last=5600.0))

        def upto(get):
            out = []
            while True:
                item = get()
                q = item.get("quote", item)
                if q.get("InstrumentID") == "SR601" and q.get("Volume") == self.marker:
                    return out
                out.append(item)
        pushes = upto(self.take)
        md = upto(lambda: self.md.get(timeout=5.0)) if self.uses_md else []
        return pushes, md
