"""Sessions on the paper exchange for the start-up loading tests, with short time-outs."""

import pytest

from velmora import linkwell

from live_session import (SHORT, exchange, front, sessions, shortened, stop,  # noqa: F401
                          wait_for)


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01))


@pytest.fixture
def session(tmp_path, front):
    """make(**kw): a TraderApi on the paper front with the user's channels in Notify."""
    make, made = sessions(tmp_path, front, Notify=lambda: {"rtn_queue": linkwell.ThreadChan(),
                                                          "ans_queue": linkwell.ThreadChan()})
    yield make
    for api in made:
        stop(api)


@pytest.fixture
def quiet(session, exchange):
    """A connected session whose authentication is never answered: the answers a test
    hands to its callbacks are the only ones, and the requests they queue stay queued."""
    exchange.withhold_answer("ReqAuthenticate")
    api = session()
    assert wait_for(lambda: len(api._ReqID) == 1)
    return api
