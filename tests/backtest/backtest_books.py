"""A backtest's books seeded as the backtest seeds them, without a session: a few instruments on
SHFE, DCE and CFFEX and one option, a starting balance, and helpers for requests and quotes."""

import math
from datetime import datetime

from velmora.libs._coretest import backtest as bt

BALANCE = 100000.0
DAY1, DAY2 = "20260105", "20260106"

INSTRUMENTS = {
    # Futures: OpenRatioByMoney is the margin ratio, OpenRatioByVolume the fee per contract.
    "rb2610": dict(ExchangeID="SHFE", VolumeMultiple=10, PriceTick=1.0, OpenRatioByMoney=0.1,
                   OpenRatioByVolume=3.0),
    "m2609": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=1.0, OpenRatioByMoney=0.1,
                  OpenRatioByVolume=1.5),
    "m2611": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=1.0, OpenRatioByMoney=0.1,
                  OpenRatioByVolume=1.5),
    # A combination: its own margin ratio and fee, leg one's contract size.
    "SP m2609&m2611": dict(ExchangeID="DCE", ProductClass="3", VolumeMultiple=10,
                           PriceTick=1.0, OpenRatioByMoney=0.05, OpenRatioByVolume=2.0),
    "IF2606": dict(ExchangeID="CFFEX", VolumeMultiple=4, PriceTick=0.2, OpenRatioByMoney=0.125,
                   OpenRatioByVolume=0.0),
    # An option: its own commission ratios and trade cost; OpenRatioByMoney is a commission ratio.
    "m2609-C-3000": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.5, OptionsType="1",
                         StrikePrice=3000.0, OpenRatioByMoney=0.0, OpenRatioByVolume=2.0,
                         CloseRatioByMoney=0.0, CloseRatioByVolume=1.0,
                         CloseTodayRatioByMoney=0.0, CloseTodayRatioByVolume=0.5,
                         StrikeRatioByMoney=0.0, StrikeRatioByVolume=1.0, FixedMargin=100.0,
                         MiniMargin=500.0, Royalty=0.0, ExchFixedMargin=0.0, ExchMiniMargin=0.0),
}


def bench():
    return bt.Bench(INSTRUMENTS, BALANCE)


def at(day, hour, minute=0, second=0):
    return datetime(2026, 1, day, hour, minute, second)


def order(instrument, direction, offset, volume, price, day=DAY1, moment=None):
    """A backtest order request; price None makes a market order."""
    return dict(InstrumentID=instrument, ExchangeID=INSTRUMENTS[instrument]["ExchangeID"],
                Direction=direction, Offset=offset, Volume=volume, LimitPrice=price,
                TradingDay=day, ctp_datetime=moment or at(5, 9, 30))


def quote(instrument, last, day=DAY1, lower=3000.0, upper=4000.0, pre=3480.0, **levels):
    return dict(InstrumentID=instrument, LastPrice=last, TradingDay=day, LowerLimitPrice=lower,
                UpperLimitPrice=upper, PreSettlementPrice=pre, Volume=10, Turnover=1.0, **levels)


def refused(reason, label=",报单参数:"):
    """A refusal as the hooks write it: no time stamp, the request written as REQ."""
    return " -报单" + reason + label + "REQ\n"


def same(a, b):
    return (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b)) \
        or a == b
