"""Logged-in sessions on a paper account with one Shanghai future, for the order-return tests;
their events on "rtn_queue", their answers on "ans_queue"; short waits."""

import pytest

from velmora import linkwell, paper

from live_session import (SHORT, BROKER, PASSWORD, USER, WAIT, front, shortened,  # noqa: F401
                          started_sessions)

INSTRUMENTS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0),
]


@pytest.fixture(autouse=True)
def short_settings():
    # No answer is lost in these suites: the answers' time-out is only a safety net.
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=WAIT))


@pytest.fixture
def instruments():
    """The exchange's instruments; a suite that trades others gives its own."""
    return INSTRUMENTS


@pytest.fixture
def exchange(instruments):
    ex = paper.Exchange("20261212")
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments(instruments)
    yield ex
    ex.close()


@pytest.fixture
def start(tmp_path, exchange, front):
    yield from started_sessions(tmp_path, front,
                                Notify=lambda: {"rtn_queue": linkwell.ThreadChan(),
                                                "ans_queue": linkwell.ThreadChan()})
