"""Types and values of the session's Python face before and after the start-up: the table
mirrors of the books and the session's identity."""

import polars as pl
import pytest

from velmora import linkwell

from live_session import log_text, shortened, wait_for


@pytest.fixture(autouse=True)
def quick_flow(short_settings):
    yield from shortened({"flow_control_window": 0.01})


@pytest.fixture
def unanswered(session, exchange):
    """A session whose start-up never gets past the authentication."""
    exchange.withhold_answer("ReqAuthenticate")
    api = session()
    assert wait_for(lambda: len(api._ReqID) == 1)
    return api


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


INSERT = {"InstrumentID": "rb2601", "ExchangeID": "SHFE", "Direction": "Buy", "Offset": "Open",
          "HedgeFlag": "1", "LimitPrice": 3500.0, "Volume": 1, "advanced": None,
          "OrderMemo": ""}


def session_ids(api):
    return api._FrontID, api._SessionID


def registered_request(api):
    kw = list(api._ReqID.values())[-1]
    return kw["FrontID"], kw["SessionID"]


def callers_dict(api):
    kw = {}
    api.sendreq("ReqQryTradingAccount", kw)
    return kw["FrontID"], kw["SessionID"]


def order_key(api):
    kw = dict(INSERT)
    api.sendreq("ReqOrderInsert", kw)
    front, session_id, ref = kw["order_id"].split("_")
    assert ref == kw["OrderRef"]
    return front, session_id


IDENTITY = [session_ids, registered_request, callers_dict]


@pytest.mark.parametrize("where", IDENTITY + [order_key])
def test_identity_is_the_placeholder_text_before_the_first_login(unanswered, where):
    assert where(unanswered) == ("vmtrd", "vmtrd")


@pytest.mark.parametrize("where", IDENTITY)
def test_identity_is_the_login_answers_integers_after_it(started, where):
    front, session_id = where(started)
    assert (type(front), type(session_id)) == (int, int)
    assert (front, session_id) == (1, started._SessionID) and session_id > 0


def test_order_key_and_log_line_after_login(started, exchange):
    front, session_id = session_ids(started)
    assert order_key(started) == (str(front), str(session_id))
    # A request refused by the API shows its dict in the log line, ids as integers.
    exchange.set_return_code("ReqQryTradingAccount", -2)
    started.sendreq("ReqQryTradingAccount", {})
    shown = f"'FrontID': {front}, 'SessionID': {session_id}"
    assert wait_for(lambda: "未处理请求超过许可数" in log_text(started))
    line = next(l for l in log_text(started).splitlines() if "未处理请求超过许可数" in l)
    assert shown in line
