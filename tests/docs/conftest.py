"""Live sessions on the paper exchange, with short time-outs, for the pages' claims."""

import pytest

from live_session import SHORT, exchange, front, shortened  # noqa: F401


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=2.0,
                              snapshot_result_timeout=1.0, order_answer_timeout=2.0))
