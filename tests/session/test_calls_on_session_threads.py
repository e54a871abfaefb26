"""Calls that a user's channel makes in a put the session calls on one of its own threads: the
answer consumer pushing the start-up's order events or the `True`, the query sender pushing a
start-up's `init_error`, the order-return consumer pushing an order event under data_lock. None of
them waits for what that same thread has to bring (the login, a query's answer, the lock it
holds): it is answered at once, refused with the reason or done, and the start-up is not held up.
The time-outs are set far beyond the tests' bounds, so a call that waited for one fails the test."""

import threading

import pytest

from velmora import linkwell

from held_account import PRICE, RB, channels, exchange, start  # noqa: F401
from live_session import USER, log_text, shortened, wait_for
from test_cancel_during_reload import BID, BOUND, TIMED_OUT, exchange_status

SENT = "vmtrd撤单已报送"
LOGIN_PENDING = ("失败,登录尚未完成,委托须在登录后报送,而登录要等本线程(会话自身的线程)返回;"
                 "请在初始化完成后再")
CANCEL_PENDING = f" -撤单{LOGIN_PENDING}撤单,参数:"
INSERT_PENDING = f" -报单{LOGIN_PENDING}报单,参数:"
INSERT_HOLDING = (" -报单失败,本线程是会话自身的线程且持有data_lock,报单须等该锁释放才能报送;"
                  "请在其他线程报单,参数:")
QUERY_HERE = "失败,本线程是会话自身的线程,查询的响应要等本线程返回;请在其他线程查询,参数:"
# An order that rests, but one tick below BID: told apart from the target in the book.
OTHER = dict(BID, LimitPrice=PRICE - 11)


@pytest.fixture(autouse=True)
def long_waits(short_settings):
    """No request limit in the way; the order and query time-outs far beyond BOUND."""
    yield from shortened({"flow_control_window": 0.01, "order_answer_timeout": 4 * BOUND,
                          "query_answer_timeout": 4 * BOUND})


class CallingChannel:
    """A user's channel; once armed, the put of the first item `when` accepts on the session's
    worker named (any thread if none) makes call(api) there, and keeps what it answered or
    raised."""

    def __init__(self):
        self.chan = linkwell.ThreadChan()
        self.api = self.when = self.call = self.worker = None
        self.got, self.done = [], threading.Event()

    def arm(self, api, when, call, worker=None):
        self.api, self.call, self.worker = api, call, worker
        self.when = when

    def put(self, item, *args, **kw):
        when = self.when
        if when is not None and when(item) and (
                self.worker is None or thread_name() == getattr(self.api, self.worker).name[:15]):
            self.when = None
            try:
                self.got.append(self.call(self.api))
            except Exception as e:  # what it raised is the answer
                self.got.append(e)
            self.done.set()
        self.chan.put(item, *args, **kw)

    def __getattr__(self, name):
        return getattr(self.chan, name)


def thread_name():
    """The calling thread's name as the kernel shows it (a worker's own name)."""
    with open(f"/proc/self/task/{threading.get_native_id()}/comm") as f:
        return f.read().strip()


def order_event_of(oid):
    return lambda item: isinstance(item, dict) and oid in item.get("order", {})


def placed(api, order=BID):
    """An order placed from the test's thread and acknowledged by the exchange: its id."""
    oid = next(iter(api.insert_order(dict(order))))
    assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip(), timeout=BOUND)
    return oid


# Where the call is made: (the Notify channel it is made on, before the login or not, how the
# session comes to call that channel's put).
SITES = {
    # The answer consumer pushes the reconnection start-up's order event of the resting order,
    # under data_lock.
    "answer consumer, start-up order event": ("rtn_queue", True, "drop"),
    # The query sender pushes the start-up's init_error: both order queries could not be sent.
    "query sender, start-up init_error": ("rtn_queue", True, "drop, order queries unsent"),
    # The answer consumer pushes the reconnection's `True`.
    "answer consumer, True": ("ans_queue", False, "drop"),
    # The order-return consumer pushes a new order's event, under data_lock.
    "order-return consumer, order event": ("rtn_queue", False, "insert"),
}

# The session's worker attribute of each site's thread.
WORKER = {"answer consumer, start-up order event": "sendrsp",
          "query sender, start-up init_error": "sendreqqry",
          "answer consumer, True": "sendrsp",
          "order-return consumer, order event": "sendOnRtnOrder"}

# What each call answers at each site: before the login, after it under data_lock, after it
# without.
CALLS = {
    "cancel": {"before": CANCEL_PENDING, "after": SENT},
    "insert": {"before": INSERT_PENDING, "under lock": INSERT_HOLDING, "after": "placed"},
    # A query is answered None, its line naming it.
    "get_account_ctp": {"before": " -查询账户资金", "after": " -查询账户资金"},
    "get_market_data": {"before": " -查询合约行情快照", "after": " -查询合约行情快照"},
    "qry_comb_leg": {"before": " -组合腿信息查询", "after": " -组合腿信息查询"},
    "insert_comb_action": {"before": " -申请组合录入请求", "after": " -申请组合录入请求"},
    # A rate the session does not hold is asked of the front: the look-up answers zeros.
    "get_symbol_marginrate": {"before": " -查询合约保证金率", "after": " -查询合约保证金率"},
}
QUERIES = ("get_account_ctp", "get_market_data", "qry_comb_leg", "insert_comb_action",
           "get_symbol_marginrate")
# An instrument the exchange lists without rates.
UNRATED = dict(RB, InstrumentID="hc2601", ProductID="hc")


def make_call(name, target):
    if name == "cancel":
        return lambda api: api.cancel_order({"order_id": target, "OrderMemo": ""})
    if name == "insert":
        return lambda api: api.insert_order(dict(OTHER))
    if name == "get_market_data":
        return lambda api: api.get_market_data({"InstrumentID": "rb2601"})
    if name == "qry_comb_leg":
        return lambda api: api.qry_comb_leg({"LegInstrumentID": "rb2601"})
    if name == "insert_comb_action":
        return lambda api: api.insert_comb_action({
            "InstrumentID": "SP m2601&m2605", "ExchangeID": "DCE", "Volume": 1,
            "Direction": "Buy", "CombDirection": "UnComb", "HedgeFlag": "1"})
    if name == "get_symbol_marginrate":
        return lambda api: api.get_symbol_marginrate(UNRATED["InstrumentID"])
    return lambda api: api.get_account_ctp({})


def rates_unknown(got):
    """A rate look-up's answer that holds no rate."""
    return isinstance(got, dict) and not any(v for k, v in got.items() if "RatioBy" in k)


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("site", SITES)
def test_a_call_on_a_session_thread_is_answered_at_once_and_holds_nothing_up(
        session, exchange, site, call):
    chan_name, before_login, how = SITES[site]
    exchange.load_instruments([UNRATED])
    calling = CallingChannel()
    api = session(Notify=dict(channels(), **{chan_name: calling}),
                  quote_queue=linkwell.ThreadChan())
    answers = calling if chan_name == "ans_queue" else api._Notify["ans_queue"]
    assert answers.get(timeout=BOUND) is True
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    target = placed(api)

    if how == "insert":
        # The event of an order placed now, its first one, is pushed by the order-return consumer.
        armed = threading.Event()
        calling.arm(api, lambda item: armed.is_set() and isinstance(item, dict)
                    and any(o.get("LimitPrice") == PRICE - 20 for o in item.get("order", {}).values()),
                    make_call(call, target), WORKER[site])
        armed.set()
        api.insert_order(dict(BID, LimitPrice=PRICE - 20))
    else:
        when = (lambda item: isinstance(item, dict) and "init_error" in item) \
            if how.endswith("unsent") else (lambda item: item is True) \
            if chan_name == "ans_queue" else order_event_of(target)
        calling.arm(api, when, make_call(call, target), WORKER[site])
        if how.endswith("unsent"):
            exchange.set_return_code("ReqQryOrder", -2, 2)
        exchange.drop_connections(0x1001, True)
    assert calling.done.wait(BOUND), f"the call in the put of {site} did not come back"
    (got,) = calling.got
    # The start-up completes, not held up by the call.
    if before_login:
        assert answers.get(timeout=BOUND) is True

    expected = CALLS[call]["before" if before_login else
                           "under lock" if how == "insert" and "under lock" in CALLS[call]
                           else "after"]
    if call in QUERIES:
        assert rates_unknown(got) if call == "get_symbol_marginrate" else got is None, got
        assert wait_for(lambda: expected + QUERY_HERE in log_text(api), timeout=BOUND)
    elif expected == SENT:
        assert got == {target: SENT}
        assert wait_for(lambda: exchange_status(exchange, target) == "5", timeout=BOUND)
    elif expected == "placed":
        assert isinstance(got, dict) and len(got) == 1, got
        (oid,) = got
        assert wait_for(lambda: exchange_status(exchange, oid) == "3", timeout=BOUND)
    else:
        assert isinstance(got, str) and expected in got, got
        assert f" -{got.split(' -', 1)[1]}" in log_text(api)
    assert TIMED_OUT not in log_text(api)
    # The session trades on: the resting order is cancelled from the test's thread if it was not
    # (loaded first where the start-up could not load it).
    if how.endswith("unsent"):
        api.sendreq("ReqQryOrder", {})
        assert wait_for(lambda: target in api._OrderDict, timeout=BOUND)
    if exchange_status(exchange, target) == "3":
        assert api.cancel_order({"order_id": target, "OrderMemo": ""}) == {target: SENT}
        assert wait_for(lambda: exchange_status(exchange, target) == "5", timeout=BOUND)
    assert api.get_account_ctp({}) is not None


def test_a_cancel_in_the_first_start_ups_order_event_is_refused_at_once_and_the_order_stays(
        session, exchange):
    # An order of an earlier session rests at the exchange; the first start-up loads it.
    exchange.load_orders(USER, [dict(
        InstrumentID="rb2601", ExchangeID="SHFE", OrderRef="41", FrontID=9, SessionID=3,
        Direction="0", CombOffsetFlag="0", CombHedgeFlag="1", LimitPrice=PRICE - 10,
        VolumeTotalOriginal=1, VolumeTotal=1, OrderStatus="3", OrderSysID="  88",
        OrderPriceType="2")])
    target = "9_3_41"
    calling = CallingChannel()
    exchange.withhold_answer("ReqQryOrder")
    api = session(Notify=dict(channels(), rtn_queue=calling))
    # The order query waits at the exchange until the channel knows the session.
    assert wait_for(lambda: any(r.get("reqfuncname") == "ReqQryOrder" and r.get("on_road")
                                for r in list(api._ReqID.values())), timeout=BOUND)
    calling.arm(api, order_event_of(target),
                lambda a: a.cancel_order({"order_id": target, "OrderMemo": ""}), "sendrsp")
    exchange.release_answers("ReqQryOrder")
    assert calling.done.wait(BOUND)
    (got,) = calling.got
    assert CANCEL_PENDING in got and f"'order_id': '{target}'" in got, got
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert exchange_status(exchange, target) == "3"
    assert TIMED_OUT not in log_text(api)
    assert api.cancel_order({"order_id": target, "OrderMemo": ""}) == {target: SENT}
    assert wait_for(lambda: exchange_status(exchange, target) == "5", timeout=BOUND)


@pytest.mark.parametrize("site", ["answer consumer, start-up order event",
                                  "query sender, start-up init_error"])
def test_a_release_on_a_session_thread_comes_back_at_once_and_ends_the_session(
        session, exchange, site):
    chan_name, _, how = SITES[site]
    calling = CallingChannel()
    api = session(Notify=dict(channels(), rtn_queue=calling), quote_queue=linkwell.ThreadChan())
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    target = placed(api)
    when = (lambda item: isinstance(item, dict) and "init_error" in item) \
        if how.endswith("unsent") else order_event_of(target)
    calling.arm(api, when, lambda a: a.Release(), WORKER[site])
    if how.endswith("unsent"):
        exchange.set_return_code("ReqQryOrder", -2, 2)
    exchange.drop_connections(0x1001, True)
    assert calling.done.wait(BOUND)
    assert calling.got == [None]
    # It does not wait for its own thread; every worker ends once the put returns (the fixture's
    # stop waits for each).


class LockProbe:
    """A user's channel that, in the put of each event the named worker puts, has another thread
    take data_lock while the put waits: {kind: taken} of those events."""

    def __init__(self, worker):
        self.chan, self.worker, self.api = linkwell.ThreadChan(), worker, None
        self.taken = {}

    def put(self, item, *args, **kw):
        if self.api is not None and isinstance(item, dict) and \
                thread_name() == getattr(self.api, self.worker).name[:15]:
            got = []

            def take():
                if self.api.data_lock.acquire(timeout=BOUND):
                    self.api.data_lock.release()
                    got.append(True)

            other = threading.Thread(target=take)
            other.start()
            other.join()
            for kind in item:
                if kind != "return":
                    self.taken[kind] = bool(got)
        self.chan.put(item, *args, **kw)

    def __getattr__(self, name):
        return getattr(self.chan, name)


def test_a_fills_events_are_put_without_data_lock(session, exchange):
    probe = LockProbe("sendOnRtnTrade")
    api = session(Notify=dict(channels(), rtn_queue=probe), quote_queue=linkwell.ThreadChan())
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    probe.api = api
    # No funds answer comes before the fill is booked, so the fill books the funds itself.
    exchange.withhold_answer("ReqQryTradingAccount")
    (oid,) = api.insert_order(dict(BID, LimitPrice=PRICE + 1))
    assert wait_for(lambda: "trade" in probe.taken, timeout=BOUND)
    exchange.release_answers("ReqQryTradingAccount")
    # Another thread took the lock while the trade-return consumer waited in each put.
    assert probe.taken == {"pos": True, "account": True, "trade": True}
    assert len(api.get_trade_of_order(oid)) == 1
