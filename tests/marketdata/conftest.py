"""What the market-data suites share: short waits, and a paper exchange with the suites' account
and an open market-data front."""

import pytest

from velmora import paper

from live_session import BROKER, PASSWORD, SHORT, USER, shortened


@pytest.fixture(autouse=True)
def quick():
    yield from shortened(SHORT)


@pytest.fixture
def venue():
    ex = paper.Exchange("20261212")
    ex.add_account(BROKER, USER, PASSWORD)
    front = ex.open_md_front()
    yield ex, front
    ex.close()
