"""The account of the session suites that holds rb2601 from an earlier day, so that the start-up
asks for its quote; an order of it; the requests callers wait for; sessions whose answers a test
reads."""

import pytest

from velmora import linkwell

from live_session import BROKER, PASSWORD, USER, rb_exchange, started_sessions

DAY = "20261212"
PRICE = 3500.0
RB = dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
          VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.1,
          MaxLimitOrderVolume=500, MinLimitOrderVolume=1, ExpireDate="20260115")
# An order of one lot to open, but its price.
ORDER = dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open", Volume=1,
             HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)


def held_exchange(*others):
    """A paper exchange whose account, and each of the other users' accounts named, holds 3 lots
    of rb2601 from an earlier day, so that the start-up asks for its quote; rb2601 is quoted at
    PRICE, with 50 lots a tick either side."""
    ex = rb_exchange(RB, margin=0.12, close_today=0.0002)
    for user in others:
        ex.add_account(BROKER, user, PASSWORD, Balance=1_000_000.0)
    for user in (USER, *others):
        ex.load_position_details(user, [dict(
            InstrumentID="rb2601", ExchangeID="SHFE", Direction="0", OpenDate="20261201",
            TradeID="      101", Volume=3, OpenPrice=PRICE - 50, TradeType="0", TradingDay=DAY,
            HedgeFlag="1", LastSettlementPrice=PRICE - 20, SettlementPrice=PRICE - 20)])
    ex.publish(dict(InstrumentID="rb2601", ExchangeID="SHFE", LastPrice=PRICE,
                    BidPrice1=PRICE - 1, BidVolume1=50, AskPrice1=PRICE + 1, AskVolume1=50,
                    Volume=100, UpdateTime="09:30:00", PreSettlementPrice=PRICE - 20,
                    LowerLimitPrice=PRICE * 0.9, UpperLimitPrice=PRICE * 1.1))
    return ex


@pytest.fixture
def exchange():
    """held_exchange() of the suites' account alone (a suite's `exchange` once imported)."""
    ex = held_exchange()
    yield ex
    ex.close()


def registered(api, name):
    """The requests of that name a caller waits for."""
    return [r for r in list(api._ReqID.values())
            if r.get("reqfuncname") == name and r.get("wait_return")]


def channels():
    """A session's Notify channels: events, answers, order answers and quotes."""
    return {name: linkwell.ThreadChan()
            for name in ("rtn_queue", "ans_queue", "ans_order_queue", "quote_queue")}


@pytest.fixture
def start(tmp_path, front):
    """start(**kw): a session on the front with the Notify channels and a quote channel, once its
    start-up finished; every one stopped after the test."""
    yield from started_sessions(tmp_path, front, Notify=channels, quote_queue=linkwell.ThreadChan)
