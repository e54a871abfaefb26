"""A caller's query of a whole book takes its turn among the loads of that book, and leaves the
session's record of those loads once it is done with: answered, refused, given up on for its
time-out or lost with its connection. An answer still coming of one given up on is judged as
before: it loads nothing once a later load has gone out, or once its connection is lost."""

import pytest

from velmora.libs import _coretest
from velmora.libs import thosttraderapi as tdapi

from live_session import USER, log_text, shortened, wait_for
from test_fills_during_startup_loads import BOUND, exchange  # noqa: F401
from test_startup_completion import make  # noqa: F401
from test_startup_load_failures import assert_books_equal, numbered, on_road

REQUEST = "ReqQryInvestorPosition"
REPLACED = "的响应在其后的查询之后到达,未载入,nRequestID:"
LOST = "的响应属于已断开的连接,未载入,nRequestID:"
LOADED = " -查询账户持仓汇总成功,nRequestID:"


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """A lost answer is given up on soon."""
    yield from shortened({"flow_control_window": 0.01, "query_answer_timeout": 2.0})


def record(api):
    """(the queries of the connection now up recorded in full, those of earlier ones in short)."""
    return _coretest.requests_startup_query_record(api)


def callers_load(api, after):
    """A caller's whole-book query of the positions: its number, once it is on the road."""
    api.sendreq(REQUEST, {})
    return on_road(api, REQUEST, after)


def answered(api, n):
    """Waits until the query sender is done with request n: answered, refused or timed out."""
    def done():
        r = dict(api._ReqID.items()).get(n)
        return r is None or not r.get("on_road")
    assert wait_for(done, timeout=BOUND), n


@pytest.mark.parametrize("how", ["refused", "timed out, then answered after a later load",
                                 "lost with its connection"])
def test_a_callers_whole_book_query_leaves_the_record_of_loads_once_done_with(make, exchange,
                                                                              how):
    api = make()
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    full, earlier = record(api)
    exchange.withhold_answer(REQUEST)
    n = callers_load(api, numbered(api))
    if how == "refused":
        api.OnRspQryInvestorPosition(None, tdapi.CThostFtdcRspInfoField(ErrorID=5, ErrorMsg="未就绪"),
                                     n, True)
        answered(api, n)
    elif how.startswith("timed out"):
        answered(api, n)
        # A later load of the book goes out and loads it; the answer given up on then comes.
        loads = log_text(api).count(LOADED)
        api.sendreq(REQUEST, {})
        assert wait_for(lambda: log_text(api).count(LOADED) > loads, timeout=BOUND)
        exchange.release_answers(REQUEST)
        assert wait_for(lambda: f"{REPLACED}{n}\n" in log_text(api), timeout=BOUND)
    else:
        exchange.drop_connections(0x1001, False)
        assert wait_for(lambda: not api._is_login, timeout=BOUND)
        exchange.restore()
        assert api._Notify["ans_queue"].get(timeout=BOUND) is True
        # Its answer, come however late, is the lost connection's.
        position = exchange.positions(USER)[0]
        position.Position += 7
        api.OnRspQryInvestorPosition(position, None, n, True)
        assert wait_for(lambda: f"{LOST}{n}\n" in log_text(api), timeout=BOUND)
        # The lost connection's start-up queries are kept in short; the caller's is not.
        assert wait_for(lambda: record(api)[1] == earlier + full, timeout=BOUND), \
            (record(api), full, earlier)
        assert_books_equal(api, exchange)
        return
    assert wait_for(lambda: record(api) == (full, earlier), timeout=BOUND), \
        (record(api), full, earlier)
    assert_books_equal(api, exchange)
