"""Orders placed while the front is lost, their instrument's quote not in the session's book: the
snapshot their checks ask for waits no longer than the order would, so the order is refused for
want of a quote (at once while the session is logged out) and never reaches the exchange when
the front comes back."""

import re
import threading

from fill_account import MARKET
from fill_helpers import ORDER
from live_session import USER, log_text, wait_for

NO_QUOTE = ":rb2601无行情,不能报单"
BUY = dict(ORDER, InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open",
           Volume=1, LimitPrice=MARKET["rb2601"][1] + 1)


def placed(api, timeout=5.0):
    """What insert_order answers, when it answers within timeout seconds."""
    got = []
    t = threading.Thread(target=lambda: got.append(api.insert_order(dict(BUY))))
    t.start()
    t.join(timeout)
    assert got, "insert_order still waits"
    return got[0]


def sends(api):
    """The numbers of the requests the session has sent, or tried to."""
    return set(re.findall(r"(?m):(?:发送成功|网络连接失败),nRequestID:(\d+),", log_text(api)))


def failed_snapshots(api):
    """The numbers of the quote snapshots whose callers learned that they failed."""
    return set(re.findall(r" -查询合约行情快照超时或其他错误,参数:\{[^\n]*'nRequestID': (\d+),",
                          log_text(api)))


def test_an_order_while_logged_out_is_refused_at_once_and_never_sent_later(start, exchange,
                                                                         short_settings):
    # Far beyond the test's own waits: an order held for the front would still be waiting.
    short_settings.order_answer_timeout = 60.0
    short_settings.query_answer_timeout = 60.0
    api = start()
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    assert NO_QUOTE in placed(api)
    exchange.restore()
    assert wait_for(lambda: api._is_login, timeout=10.0)
    # Whatever the session had queued has gone ahead of this one.
    assert api.get_account_ctp({})["AccountID"] == USER
    snapshots = failed_snapshots(api)
    assert exchange.orders(USER) == [] and len(snapshots) == 1 and not snapshots & sends(api)


def test_orders_whose_snapshot_is_held_are_refused_at_their_time_out(start, exchange,
                                                                     short_settings):
    short_settings.lost_front_hold = 1.5
    short_settings.order_answer_timeout = 0.1
    api = start()
    answers = api._Notify["ans_order_queue"]
    # A send finds the front lost, the disconnection unreported: the queries are held a while.
    exchange.set_return_code("ReqQryTradingAccount", -1)
    assert api.get_account_ctp({}) is None
    assert NO_QUOTE in placed(api)
    # Through the order channel, the second queued behind the first.
    for k in (1, 2):
        api._Orderqueue.put(dict(BUY, reqfuncname="insert_order", ReqID=k))
    for k in (1, 2):
        answer = answers.get(timeout=5.0)
        assert NO_QUOTE in answer[k], answer
    # Once the hold is over, the queries held go; the orders' snapshots were withdrawn unsent.
    assert api.get_account_ctp({})["AccountID"] == USER
    snapshots = failed_snapshots(api)
    assert exchange.orders(USER) == [] and len(snapshots) == 3 and not snapshots & sends(api)
