"""A live trading session against the paper exchange, with short time-outs."""

import pytest

from velmora import paper

from live_session import BROKER, PASSWORD, SHORT, USER, sessions, shortened, stop


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(SHORT)


@pytest.fixture
def exchange():
    ex = paper.Exchange("20261212")
    ex.add_account(BROKER, USER, PASSWORD)
    yield ex
    ex.close()


@pytest.fixture
def front(exchange):
    return exchange.open_trader_front()


@pytest.fixture
def session(tmp_path, front):
    """make(**kw): a TraderApi on the paper front, its channels and folder filled in."""
    make, made = sessions(tmp_path, front)
    yield make
    for api in made:
        stop(api)
