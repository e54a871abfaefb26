"""Sessions on the paper exchange for the quote suites, with short time-outs."""

import os
import sys

import pytest

from velmora import linkwell

from live_session import (SHORT, exchange, front, sessions, shortened, stop,  # noqa: F401
                          wait_for)

# The start-up loading suite's helpers hand answers to a session's callbacks.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), os.pardir, "books"))


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01))


@pytest.fixture
def session(tmp_path, front):
    """make(**kw): a TraderApi on the paper front with the user's channels in Notify."""
    make, made = sessions(tmp_path, front, Notify=lambda: {"rtn_queue": linkwell.ThreadChan(),
                                                          "quote_queue": linkwell.ThreadChan(),
                                                          "ans_queue": linkwell.ThreadChan()})
    yield make
    for api in made:
        stop(api)
