"""A funds answer of a connection that has been lost since, handled only after the drop (held back
behind a user's hold of data_lock, or behind the answer consumer's own work), never completes a
start-up: each start-up completes once, after the login of the connection now up, with its own
loads, and its funds are the exchange's. Nothing else of a lost connection's login chain runs,
and its refused login ends nothing."""

import os
import subprocess
import sys
import textwrap
import threading
from contextlib import contextmanager

import pytest

from velmora import linkwell
from velmora.libs import _coretest

from fill_account import MARKET, quote
from fill_helpers import ORDER, Events, settled
from live_session import USER, HeldItem, in_mutex_wait, log_text, set_settings, wait_for

RESTING = dict(ORDER, InstrumentID="rb2601", ExchangeID="SHFE", Direction="Buy", Offset="Open",
               Volume=1, LimitPrice=MARKET["rb2601"][1] - 100)


def on_road(api, reqfuncname, after):
    """True once a request numbered after `after` is on the road."""
    return any(n > after and r["reqfuncname"] == reqfuncname and r.get("on_road")
               for n, r in list(api._ReqID.items()))


def queries_answered(api):
    """True when every query the session has registered has been sent and answered."""
    return all(r.get("on_road") is False for r in list(api._ReqID.values())
               if r["reqfunc"] == "ReqQry")


def logins(api):
    return log_text(api).count("-账户登录成功")


@contextmanager
def consumer_held(api):
    """The answer consumer stops at an item of its own until the block ends: whatever is routed
    meanwhile waits behind it."""
    item = HeldItem()
    api._sendOnRspqueue.put(item)
    assert item.taken.wait(5.0)
    try:
        yield
    finally:
        item.go.set()


def behind_data_lock(api, answer):
    """Sends the answer and holds data_lock from once it is routed until the returned call: the
    consumer waits for the lock to handle it."""
    with consumer_held(api):
        answer()
        assert wait_for(lambda: api._sendOnRspqueue.qsize() == 1)
        api.data_lock.acquire()
    return api.data_lock.release


def behind_the_consumer(api, answer):
    """Sends the answer and keeps the consumer at work of its own, the answer routed behind it,
    until the returned call."""
    held = consumer_held(api)
    held.__enter__()
    answer()
    assert wait_for(lambda: api._sendOnRspqueue.qsize() == 1)
    return lambda: held.__exit__(None, None, None)


def users_funds_query(api, exchange):
    """A caller's own funds query on the road, its answer withheld; the caller's thread."""
    exchange.withhold_answer("ReqQryTradingAccount")
    after = api._nRequestID
    caller = threading.Thread(target=api.get_account_ctp, args=({},))
    caller.start()
    assert wait_for(lambda: on_road(api, "ReqQryTradingAccount", after))
    return caller


def startup_funds_query(api, exchange):
    """A reconnection whose start-up reaches its own funds query, the answer withheld."""
    exchange.withhold_answer("ReqQryTradingAccount")
    after = api._nRequestID
    exchange.drop_connections(0x1001, reconnect=True)
    assert wait_for(lambda: on_road(api, "ReqQryTradingAccount", after), timeout=10.0)
    return None


# (the query whose answer is lost, how it is held back, a fill while the front is down,
#  the logins once the session has started up again)
CASES = {
    "a caller's query behind data_lock": (users_funds_query, behind_data_lock, False, 2),
    "a caller's query, a fill meanwhile": (users_funds_query, behind_data_lock, True, 2),
    "the start-up's query behind data_lock": (startup_funds_query, behind_data_lock, False, 3),
    "the start-up's query behind the consumer": (startup_funds_query, behind_the_consumer, False,
                                                 3),
}


@pytest.mark.parametrize("ask, hold, fill, expected_logins", CASES.values(), ids=CASES.keys())
def test_a_lost_connections_funds_answer_completes_no_start_up(start, exchange, ask, hold, fill,
                                                              expected_logins):
    api = start(quote_queue=linkwell.ThreadChan())
    answers = api._Notify["ans_queue"]
    if fill:
        assert wait_for(lambda: "rb2601" in api._Quote)
        events = Events(api)
        events.drain()
        (resting,) = api.insert_order(dict(RESTING))
        # Its return's event follows the queries the return asks; they are answered before the
        # next funds answer is withheld.
        assert wait_for(lambda: any(e.get("order", {}).get(resting, {}).get("OrderStatus") == "3"
                                    for e in events.drain()))
        assert wait_for(lambda: queries_answered(api))
    caller = ask(api, exchange)
    # The answer reaches the session before the drop, and is handled only after it.
    let_go = hold(api, lambda: exchange.release_answers("ReqQryTradingAccount"))
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: api.Disconnected)
    if fill:
        exchange.publish(dict(quote("rb2601"), AskPrice1=RESTING["LimitPrice"]))
        assert wait_for(lambda: len(exchange.trades(USER)) == 1)
    exchange.restore()
    let_go()
    # The next start-up's True comes once that connection has logged in and loaded its books.
    assert answers.get(timeout=20.0) is True
    assert logins(api) == expected_logins
    assert wait_for(lambda: log_text(api).count("-初始化完成") == 2)
    assert answers.empty()
    if caller is not None:
        caller.join(10.0)
        assert not caller.is_alive()
    # A fill while the front was down is in the funds the start-up loaded.
    assert settled(api, exchange, len(exchange.trades(USER)))


def test_a_lost_connections_login_answer_moves_nothing(start, exchange):
    api = start()
    exchange.withhold_answer("ReqUserLogin")
    after = api._nRequestID
    exchange.drop_connections(0x1001, reconnect=True)
    assert wait_for(lambda: on_road(api, "ReqUserLogin", after), timeout=10.0)
    let_go = behind_the_consumer(api, lambda: exchange.release_answers("ReqUserLogin"))
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: api.Disconnected)
    exchange.restore()
    let_go()
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    # The first connection's login and the third's: the second's answer came after its drop.
    assert logins(api) == 2
    assert wait_for(lambda: log_text(api).count("-初始化完成") == 2)


@pytest.mark.parametrize("reqfuncname, line", [
    ("ReqAuthenticate", "-身份认证成功"),
    ("ReqUserLogin", "-账户登录成功"),
    ("ReqSettlementInfoConfirm", "-确认结算单成功"),
])
def test_a_login_chain_answer_that_waited_for_data_lock_across_the_drop_runs_nothing(
        start, exchange, reqfuncname, line):
    api = start()
    exchange.withhold_answer(reqfuncname)
    after = api._nRequestID
    exchange.drop_connections(0x1001, reconnect=True)
    assert wait_for(lambda: on_road(api, reqfuncname, after), timeout=10.0)
    api.data_lock.acquire()
    try:
        exchange.release_answers(reqfuncname)
        # The consumer has taken the answer and waits for the lock.
        assert wait_for(lambda: api._sendOnRspqueue.empty() and in_mutex_wait(api.sendrsp))
        exchange.drop_connections(0x1001, reconnect=True)
        assert wait_for(lambda: api.Disconnected)
    finally:
        api.data_lock.release()
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    assert wait_for(lambda: log_text(api).count("-初始化完成") == 2)
    # The first connection's line and the third's: the second's chain wrote nothing more, and
    # queued nothing that the sender had to drop.
    text = log_text(api)
    assert text.count(line) == 2
    assert "所属连接已断开" not in text


REFUSED = textwrap.dedent("""
    import sys
    sys.path[:0] = {paths!r}
    from velmora import linkwell, paper
    from velmora.libs import _coretest, korvane
    from live_session import SHORT, WAIT, HeldItem, set_settings, wait_for
    set_settings(dict(SHORT, flow_control_window=0.01))

    def on_road(api, reqfuncname, after):
        return any(n > after and r["reqfuncname"] == reqfuncname and r.get("on_road")
                   for n, r in list(api._ReqID.items()))

    ex = paper.Exchange("20261212")
    ex.add_account("4400", "u1", "pw")
    front = ex.open_trader_front()
    answers = linkwell.ThreadChan()
    api = korvane.TraderApi("4400", "u1", "pw", AuthCode="code", TradeFrontAddr=[front.address],
                            Reqqueue=linkwell.ThreadChan(), Orderqueue=linkwell.ThreadChan(),
                            Notify={{"ans_queue": answers, "rtn_queue": linkwell.ThreadChan()}},
                            flowfile={folder!r})
    assert answers.get(timeout=WAIT) is True
    getattr(ex, {refuse!r})(times=1)
    ex.withhold_answer({reqfuncname!r})
    after = api._nRequestID
    ex.drop_connections(0x1001, True)
    assert wait_for(lambda: on_road(api, {reqfuncname!r}, after), timeout=WAIT)
    # The refusal reaches the consumer, which is kept at work of its own, and the next connection
    # sends its authentication before the consumer takes the refusal.
    held = HeldItem()
    api._sendOnRspqueue.put(held)
    assert held.taken.wait(WAIT)
    ex.release_answers({reqfuncname!r})
    assert wait_for(lambda: api._sendOnRspqueue.qsize() == 1)
    after = api._nRequestID
    ex.drop_connections(0x1001, True)
    assert wait_for(lambda: on_road(api, "ReqAuthenticate", after), timeout=WAIT)
    held.go.set()
    assert answers.get(timeout=WAIT) is True
    print("logged in again")
    api.Release()
    ex.close()
""")


@pytest.mark.parametrize("refuse, reqfuncname, refused", [
    ("refuse_authentication", "ReqAuthenticate", "-OnRspAuthenticate请求身份认证失败"),
    ("refuse_login", "ReqUserLogin", "-OnRspUserLogin请求账户登录失败"),
])
def test_a_lost_connections_refused_login_ends_nothing(tmp_path, refuse, reqfuncname, refused):
    tests = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    script = REFUSED.format(paths=[tests], folder=str(tmp_path), refuse=refuse,
                            reqfuncname=reqfuncname)
    # The child's whole run at most: a safety net far above its time on a busy machine.
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    # The refusal is written, and the next connection's start-up completes.
    assert refused in done.stdout
    assert done.stdout.count("-初始化完成") == 2 and "logged in again" in done.stdout


def test_a_lost_connections_late_order_answer_never_shows_a_cancelled_order_working(start,
                                                                                   exchange):
    """The start-up's first order query is answered late, after the one sent again and after a
    cancel of an order it tells of as working; that answer is handled once the next connection
    has emptied the order book for its own load."""
    api = start()
    events = Events(api)
    (resting,) = api.insert_order(dict(RESTING))
    assert wait_for(lambda: api._OrderDict[resting]["OrderStatus"] == "3")
    assert wait_for(lambda: queries_answered(api))
    exchange.withhold_answer("ReqQryOrder")
    # Only the withheld query is to be given up soon: a late answer of any other would stand in
    # the answer queue beside the one the test lets go.
    waits = _coretest.settings.query_answer_timeout
    set_settings(dict(query_answer_timeout=1.0))
    exchange.drop_connections(0x1001, reconnect=False)
    assert wait_for(lambda: not api._is_login)
    exchange.restore()
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    set_settings(dict(query_answer_timeout=waits))
    assert api.cancel_order({"order_id": resting, "OrderMemo": ""}) is not None
    assert wait_for(lambda: api._OrderDict[resting]["OrderStatus"] == "5")
    assert wait_for(lambda: queries_answered(api))
    # The late answer holds a record of each order the exchange held when it took the query (a
    # late answer of another query, given up on a loaded machine, may stand beside it).
    records = len(api._OrderDict)
    with consumer_held(api):
        exchange.release_answers("ReqQryOrder")
        assert wait_for(lambda: api._sendOnRspqueue.qsize() >= records)
        cancelled = len(events.drain())
        exchange.drop_connections(0x1001, reconnect=True)
        assert wait_for(lambda: resting not in api._OrderDict)
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    assert wait_for(lambda: resting in api._OrderDict)
    assert api._OrderDict[resting]["OrderStatus"] == "5"
    shown = [e["order"][resting]["OrderStatus"] for e in events.drain()[cancelled:]
             if resting in e.get("order", {})]
    assert shown and set(shown) == {"5"}, shown
    assert "查询委托单的响应属于已断开的连接,未载入" in log_text(api)
