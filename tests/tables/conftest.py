"""A logged-in session on a small paper account, shared by the live tests of the table forms:
futures on two exchanges with details opened today and earlier, one settlement price per
instrument; short time-outs."""

import os
import sys

import pytest

from paper_sessions import paper_session

# The position suite's helpers build the records these suites hold.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), os.pardir, "positions"))

TODAY, EARLIER = "20261212", "20261201"

INSTRUMENTS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.11),
    dict(InstrumentID="TA601", ExchangeID="CZCE", ProductID="TA", ProductClass="1",
         VolumeMultiple=5, PriceTick=2.0, LongMarginRatio=0.07, ShortMarginRatio=0.07),
    dict(InstrumentID="m2601", ExchangeID="DCE", ProductID="m", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.08, ShortMarginRatio=0.09),
]


def held(InstrumentID, ExchangeID, Direction, OpenDate, TradeID, Volume, OpenPrice, settle,
         **kw):
    return dict(dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                     OpenDate=OpenDate, TradeID=TradeID, Volume=Volume, OpenPrice=OpenPrice,
                     TradeType="0", TradingDay=TODAY, HedgeFlag="1", LastSettlementPrice=settle,
                     SettlementPrice=settle, Margin=Volume * 1000.0,
                     ExchMargin=Volume * 900.0), **kw)


DETAILS = [
    held("rb2601", "SHFE", "0", EARLIER, "1", 2, 3500.0, 3510.0),
    held("rb2601", "SHFE", "0", TODAY, "2", 1, 3530.0, 3510.0),
    held("rb2601", "SHFE", "1", EARLIER, "3", 1, 3490.0, 3510.0),
    held("TA601", "CZCE", "1", TODAY, "4", 3, 5000.0, 4990.0),
    held("m2601", "DCE", "1", EARLIER, "5", 3, 2900.0, 2905.0, TimeFirstVolume=2),
]


def load_positions(ex, user):
    ex.load_instruments(INSTRUMENTS)
    ex.load_position_details(user, DETAILS)


@pytest.fixture(scope="module")
def api(tmp_path_factory):
    """The session, shared by a module's tests, which must leave its books as they found them."""
    yield from paper_session(tmp_path_factory, load_positions)
