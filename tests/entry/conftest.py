"""A started session on the demo paper account, with its order answers on "ans_order_queue",
for placing and cancelling orders; short time-outs."""

import math
import sys

import pytest

from velmora import linkwell, paper
from velmora.demo import account

from live_session import (BROKER, PASSWORD, SHORT, USER, front, shortened,  # noqa: F401
                          started_sessions)

# Beside the demo account: an instrument whose tick is zero, one that takes market orders but
# whose quote has neither a last nor a settlement price, and one whose quote carries no limit
# prices (CTP's largest double in both).
EXTRA = [
    dict(InstrumentID="zz2601", ExchangeID="DCE", ProductID="zz", ProductClass="1",
         VolumeMultiple=10, PriceTick=0.0, MaxLimitOrderVolume=100, MinLimitOrderVolume=1),
    dict(InstrumentID="mk2601", ExchangeID="DCE", ProductID="mk", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, MaxMarketOrderVolume=10, MinMarketOrderVolume=1),
    dict(InstrumentID="nl2601", ExchangeID="DCE", ProductID="nl", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, MaxLimitOrderVolume=100, MinLimitOrderVolume=1),
]
NAN = math.nan
UNSET = sys.float_info.max
EXTRA_QUOTES = [
    dict(InstrumentID="zz2601", ExchangeID="DCE", LastPrice=100.0, BidPrice1=99.0, BidVolume1=1,
         AskPrice1=101.0, AskVolume1=1, Volume=1, LowerLimitPrice=90.0, UpperLimitPrice=110.0,
         UpdateTime="09:30:00"),
    dict(InstrumentID="mk2601", ExchangeID="DCE", LastPrice=NAN, PreSettlementPrice=NAN,
         BidPrice1=NAN, AskPrice1=NAN, Volume=0, LowerLimitPrice=90.0, UpperLimitPrice=110.0,
         UpdateTime="09:30:00"),
    dict(InstrumentID="nl2601", ExchangeID="DCE", LastPrice=3500.0, BidPrice1=3499.0,
         BidVolume1=1, AskPrice1=3501.0, AskVolume1=1, Volume=1, LowerLimitPrice=UNSET,
         UpperLimitPrice=UNSET, UpdateTime="09:30:00"),
]


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0,
                              snapshot_result_timeout=2.0, order_answer_timeout=5.0))


@pytest.fixture
def exchange():
    ex = paper.Exchange(account.TRADING_DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    account.load(ex, USER)
    ex.load_instruments(EXTRA)
    for q in EXTRA_QUOTES:
        ex.publish(q)
    yield ex
    ex.close()


@pytest.fixture
def chans():
    return {name: linkwell.ThreadChan() for name in ("rtn_queue", "ans_queue", "ans_order_queue")}


@pytest.fixture
def api(tmp_path, front, chans):
    """A session that has finished its start-up on the account above."""
    for start in started_sessions(tmp_path, front, Notify=lambda: chans):
        yield start()
