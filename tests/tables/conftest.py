"""A logged-in session on a small paper account, shared by the live tests of the table forms:
futures on two exchanges with details opened today and earlier, one settlement price per
instrument; short time-outs."""

import os
import sys

import pytest

from velmora import linkwell, paper

from live_session import BROKER, PASSWORD, SHORT, USER, shortened, started_sessions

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


@pytest.fixture(scope="module")
def api(tmp_path_factory):
    """The session, shared by a module's tests, which must leave its books as they found them."""
    settings = shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0))
    next(settings)
    ex = paper.Exchange(TODAY)
    ex.add_account(BROKER, USER, PASSWORD)
    ex.load_instruments(INSTRUMENTS)
    ex.load_position_details(USER, DETAILS)
    sessions = started_sessions(tmp_path_factory.mktemp("tables"), ex.open_trader_front(),
                                Notify=lambda: {"ans_queue": linkwell.ThreadChan()})
    start = next(sessions)
    yield start()
    next(sessions, None)
    ex.close()
    next(settings, None)
