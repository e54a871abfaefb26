"""A logged-in session on a small paper account for the rate lookups and the money operations,
with short time-outs. The exchange starts without rates, so the start-up rate queries leave the
caches empty; a test loads the rates it wants the front to answer."""

import pytest

from velmora import linkwell

from live_session import (SHORT, USER, exchange, front, shortened,  # noqa: F401
                          started_sessions)

INSTRUMENTS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.11),
    dict(InstrumentID="rb2605", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.1, ShortMarginRatio=0.11),
    dict(InstrumentID="m2601", ExchangeID="DCE", ProductID="m", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.08, ShortMarginRatio=0.09),
    dict(InstrumentID="m2601-C-3000", ExchangeID="DCE", ProductID="m_o", ProductClass="2",
         OptionsType="1", StrikePrice=3000.0, UnderlyingInstrID="m2601", VolumeMultiple=10,
         PriceTick=0.5, LongMarginRatio=0.2, ShortMarginRatio=0.2),
]


@pytest.fixture(autouse=True)
def short_settings():
    # Every answer the front gives comes within the time-out on a busy machine too; a test that
    # waits one out shortens it for that query.
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0))


@pytest.fixture
def start(tmp_path, exchange, front):
    """start(**kw): a session that has finished its start-up, its answers on "ans_queue"."""
    exchange.load_instruments(INSTRUMENTS)
    yield from started_sessions(tmp_path, front,
                                Notify=lambda: {"rtn_queue": linkwell.ThreadChan(),
                                                "ans_queue": linkwell.ThreadChan()})


@pytest.fixture
def api(start):
    return start()
