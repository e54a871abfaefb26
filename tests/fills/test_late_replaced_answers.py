"""A start-up query's answer that comes after the query sent again in its place, however late,
loads nothing: even once the session's table of finished requests has let that request go, the
answer is told apart from a caller's and the line says it was not loaded."""

import pytest

from live_session import log_text, shortened, wait_for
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
