"""A logged-in session on a small paper account holding futures, an option and a spread's legs,
with its subscription channel, for the position cache tests; short time-outs."""

import pytest

from velmora import linkwell

from live_session import (SHORT, USER, exchange, front, shortened,  # noqa: F401
                          started_sessions)
from position_account import DETAILS, INSTRUMENTS


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0))


@pytest.fixture
def start(tmp_path, exchange, front):
    """start(**kw): a session that has finished its start-up on the account above, with a
    subscription channel; its events on "rtn_queue", its answers on "ans_queue"."""
    exchange.load_instruments(INSTRUMENTS)
    exchange.load_position_details(USER, DETAILS)
    yield from started_sessions(tmp_path, front, Subscribequeue=linkwell.ThreadChan,
                                Notify=lambda: {"rtn_queue": linkwell.ThreadChan(),
                                                "ans_queue": linkwell.ThreadChan()})
