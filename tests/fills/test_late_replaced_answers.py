"""A start-up query's answer that comes after the query sent again in its place, however late,
loads nothing: even once the session's table of finished requests has let that request go, the
answer is told apart from a caller's and the line says it was not loaded."""

import pytest

from velmora.libs import _coretest

from live_session import USER, log_text, shortened, wait_for
from test_fills_during_startup_loads import BOUND, exchange, fill, resting  # noqa: F401
from test_startup_completion import make  # noqa: F401
from test_startup_load_failures import (FILL, STEPS, assert_books_equal,
                                        reconnect_withholding_first)

# The finished requests the session keeps: a few, so that a test's own queries push one out.
KEPT = 20
REPLACED = "的响应在其后的查询之后到达,未载入,nRequestID:"


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """A lost answer is given up on soon."""
    yield from shortened({"flow_control_window": 0.01, "query_answer_timeout": 2.0,
                          "requests_kept": KEPT})


@pytest.mark.parametrize("step", ["details", "positions", "funds"])
def test_a_replaced_start_up_answer_whose_request_was_let_go_loads_nothing(make, exchange, step):
    request = STEPS[step][0]
    api = make()
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    price = resting(api, *FILL)
    # A reconnection whose first query of the step is lost; the one sent again is answered.
    first = reconnect_withholding_first(api, exchange, request)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    # A close fills: the withheld answer tells of a lot the exchange no longer holds.
    fill(exchange, FILL[0], price)
    assert_books_equal(api, exchange)
    # More requests finish than the session keeps: the first query's is let go.
    for _ in range(10 * KEPT):
        if first not in api._ReqID:
            break
        api.get_account_ctp({})
    assert first not in api._ReqID
    exchange.release_answers(request)
    assert wait_for(lambda: f"{REPLACED}{first}\n" in log_text(api), timeout=BOUND)
    assert_books_equal(api, exchange)


LOST = "的响应属于已断开的连接,未载入,nRequestID:"


def altered(record, name):
    """A copy of an exchange record whose lots are not the exchange's."""
    setattr(record, name, getattr(record, name) + 7)
    return record


@pytest.mark.parametrize("step, callback, records, lots", [
    ("positions", "OnRspQryInvestorPosition", "positions", "Position"),
    ("details", "OnRspQryInvestorPositionDetail", "position_details", "Volume"),
])
def test_an_answer_of_a_connection_lost_long_since_loads_nothing(make, exchange, step, callback,
                                                                 records, lots):
    """However many connections later, and though the session let its request go, a start-up
    answer of a lost connection loads nothing; the session keeps in full only the record of the
    connection now up's queries, and of each earlier one's what judges its answers."""
    request = STEPS[step][0]
    api = make()
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    first = max(n for n, r in list(api._ReqID.items()) if r.get("reqfuncname") == request)
    record = []
    for _ in range(4):
        exchange.drop_connections(0x1001, True)
        assert api._Notify["ans_queue"].get(timeout=BOUND) is True
        record.append(_coretest.requests_startup_query_record(api))
    full = {f for f, _ in record}
    assert len(full) == 1
    # Each lost connection's queries, every one of them, kept in short.
    assert [b - a for (_, a), (_, b) in zip(record, record[1:])] == [full.pop()] * 3
    for _ in range(10 * KEPT):
        if first not in api._ReqID:
            break
        api.get_account_ctp({})
    assert first not in api._ReqID
    getattr(api, callback)(altered(getattr(exchange, records)(USER)[0], lots), None, first, True)
    assert wait_for(lambda: f"{LOST}{first}\n" in log_text(api), timeout=BOUND)
    assert_books_equal(api, exchange)
