"""A live trading session against the paper exchange, with short time-outs."""

import pytest

from live_session import SHORT, exchange, front, sessions, shortened, stop  # noqa: F401


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(SHORT)


@pytest.fixture
def session(tmp_path, front):
    """make(**kw): a TraderApi on the paper front, its channels and folder filled in."""
    make, made = sessions(tmp_path, front)
    yield make
    for api in made:
        stop(api)
