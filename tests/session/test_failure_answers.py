"""A worker's failure releases the session: every order the session took is answered, sent as
usual or refused at once, however the failure came; and the supervisor releases the session before
it tells the user, whose channel may be full."""

import pytest

from velmora import linkwell
from velmora.libs import _coretest

from held_account import ORDER, PRICE, exchange, registered, start  # noqa: F401
from live_session import USER, FailingChan, in_threads, log_text, shortened, wait_for, workers

# A buy at the best ask: the exchange fills it at once.
BUY = dict(ORDER, LimitPrice=PRICE + 1)
CUT_OFF = "交易接口已释放,请求未完成"
# Far longer than a refusal takes, far shorter than the waits a lost answer would run into.
SOON = 5.0


@pytest.fixture(autouse=True)
def quick_start_up(short_settings):
    yield from shortened(dict(flow_control_window=0.01, order_answer_timeout=60.0,
                              query_answer_timeout=20.0))


def junk_for_the_query_sender(api, reqs):
    api._sendReqQryqueue.put("junk")


def failing_request_channel(api, reqs):
    reqs.fail.set()


@pytest.mark.parametrize("fail", [junk_for_the_query_sender, failing_request_channel])
def test_orders_held_by_the_flow_controller_are_refused_at_once(start, exchange, request, fail):
    reqs = FailingChan()
    request.addfinalizer(reqs.fail.set)
    limits = {}
    api = start(Reqqueue=reqs, _FTDmaxsize=limits)
    assert wait_for(lambda: "rb2601" in api._Quote)
    # One insert a window, and a window longer than the test takes to the failure: the first
    # order goes, the next two wait for the flow controller (queries are not held).
    limits.update(Session=1000, ReqQry=1000, OrderInsert=1)
    _coretest.settings.flow_control_window = 10.0
    (first,) = api.insert_order(dict(BUY))
    api._Orderqueue.put(dict(BUY, reqfuncname="insert_order", ReqID=7))
    threads, direct = in_threads({"insert": lambda: api.insert_order(dict(BUY))})
    assert wait_for(lambda: api._Orderqueue.empty() and len(registered(api, "ReqOrderInsert")) == 3)
    fail(api, reqs)
    answer = api._Notify["ans_order_queue"].get(timeout=SOON)
    assert f" -请求未执行:{CUT_OFF},参数:" in answer[7], answer
    threads[0].join(SOON)
    assert direct == {"insert": CUT_OFF}, direct
    # Neither reached the exchange.
    assert [o.OrderRef for o in exchange.orders(USER)] == [first.split("_")[-1]]


def test_a_full_exception_channel_does_not_keep_the_session_logged_in(start, request):
    reqs = FailingChan()
    request.addfinalizer(reqs.fail.set)
    full = linkwell.ThreadChan(maxsize=1)
    full.put("earlier")
    api = start(Reqqueue=reqs, VMexception_queue=full)
    assert wait_for(lambda: "rb2601" in api._Quote)
    reqs.fail.set()
    # The supervisor ends, the session released: an order is refused, not sent.
    assert wait_for(lambda: not workers(api)["exception"].is_alive(), timeout=SOON)
    assert api.insert_order(dict(BUY)) == CUT_OFF
    assert " -工作线程异常通知未能放入VMexception_queue:" in log_text(api)
    assert full.get_nowait() == "earlier" and full.empty()
