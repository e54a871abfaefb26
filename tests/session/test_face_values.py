"""Types and values of the session's Python face before and after the start-up: the table
mirrors of the books and the session's identity."""

import polars as pl
import pytest

from velmora import linkwell

from live_session import shortened


@pytest.fixture(autouse=True)
def quick_flow(short_settings):
    yield from shortened({"flow_control_window": 0.01})


@pytest.fixture
def unanswered(session, exchange):
    """A session whose start-up never gets past the authentication."""
    exchange.withhold_answer("ReqAuthenticate")
    return session()


@pytest.fixture
def started(session):
    """A session that has finished its start-up on an account without instruments, positions,
    orders or trades."""
    answers = linkwell.ThreadChan()
    api = session(Notify={"ans_queue": answers})
    assert answers.get(timeout=20.0) is True
    return api


# Each mirror, and the rows it holds after the start-up of the empty account.
MIRRORS = [("_ProductPropertyData", 0), ("_AccountData", 1), ("_PositionData", 0),
           ("_PositionDetailData", 0), ("_PositionCombineDetailData", 0), ("_OrderData", 0),
           ("_TradeData", 0)]


def test_table_mirrors_have_no_columns_until_the_start_up_rebuilds_them(unanswered):
    for name, _ in MIRRORS:
        table = getattr(unanswered, name)
        assert isinstance(table, pl.DataFrame) and table.shape == (0, 0), name


def test_rebuilt_mirrors_keep_their_columns_when_the_book_is_empty(started):
    for name, rows in MIRRORS:
        table = getattr(started, name)
        assert isinstance(table, pl.DataFrame), name
        assert table.height == rows and table.width > 0, name
