"""Sessions on the small paper account of fill_account.py for the fill tests; short
time-outs."""

import pytest

from fill_account import channels, paper_exchange
from live_session import SHORT, front, shortened, started_sessions  # noqa: F401


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0,
                              order_answer_timeout=5.0, snapshot_result_timeout=2.0,
                              order_of_trade_wait=1.0))


@pytest.fixture
def exchange():
    ex = paper_exchange(1_000_000.0)
    yield ex
    ex.close()


@pytest.fixture
def start(tmp_path, front):
    """start(**kw): a session on the account above, its start-up finished."""
    yield from started_sessions(tmp_path, front, Notify=channels)
