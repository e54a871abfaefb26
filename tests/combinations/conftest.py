"""Logged-in sessions on a paper account holding the two legs of a DCE calendar spread (and a
leg of no combination), with the exchange's comb-leg table, a subscription channel, events on
"rtn_queue" and answers on "ans_queue"; short time-outs."""

import pytest

from velmora import linkwell, paper

from live_session import (SHORT, BROKER, PASSWORD, USER, front, shortened,  # noqa: F401
                          started_sessions)

from comb_account import COMB_LEGS, DAY, DETAILS, INSTRUMENTS


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0))


@pytest.fixture
def exchange():
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments(INSTRUMENTS)
    ex.load_position_details(USER, DETAILS)
    ex.load_comb_legs(COMB_LEGS)
    yield ex
    ex.close()


@pytest.fixture
def start(tmp_path, exchange, front):
    yield from started_sessions(tmp_path, front, Subscribequeue=linkwell.ThreadChan,
                                Notify=lambda: {"rtn_queue": linkwell.ThreadChan(),
                                                "ans_queue": linkwell.ThreadChan()})
