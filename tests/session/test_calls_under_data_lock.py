"""A user's call that waits for the front while the user holds data_lock. Its answer is applied
under that lock, so it comes back at its own time-out, not never; nor does it hold up a query of
another thread that is on its way, and the session ends once the user lets the lock go. An
insert that waits at the order sender for that lock holds the orders behind it only while its
caller still waits for it; one sent just before the hold, waiting to be booked, holds none."""

import sys
import threading
import time

import pytest

from velmora.libs import _coretest

from held_account import ORDER, PRICE, exchange, registered, start  # noqa: F401
from live_session import USER, front, log_text, shortened, stop, wait_for, workers  # noqa: F401
from live_session import futex_wait, held_by_another_thread, in_idle_wait, in_mutex_wait

ANSWER_TIMEOUT = 1.0
# Far longer than two answer time-outs on a busy machine, far shorter than forever.
BOUND = 30.0
SNAPSHOT = {"InstrumentID": "rb2601", "ExchangeID": "SHFE"}
BID = dict(ORDER, LimitPrice=PRICE - 10)  # rests at the exchange
# What the caller of an order that timed out before it went out is told.
TIMED_OUT = " -报单错误,获取回报超时,"
CANCEL_TIMED_OUT = " -撤单错误,获取回报超时,"


@pytest.fixture(autouse=True)
def short_answers(short_settings):
    yield from shortened({"flow_control_window": 0.01, "query_answer_timeout": ANSWER_TIMEOUT})


class GatedLimits(dict):
    """The session's request limits (`_FTDmaxsize`). Once `armed`, whoever next reads the limit of
    `gated` waits there until `go`: for a query, the query sender, or a caller carrying its own
    query, reads it holding the road, right before it sends; for an insert, the order sender, once
    the insert was checked and queued."""

    def __init__(self, gated="ReqQry"):
        super().__init__()
        self.gated = gated
        self.armed, self.reading, self.go = threading.Event(), threading.Event(), threading.Event()
        # Set once the reader that waited at the gate has gone on.
        self.passed = threading.Event()

    def get(self, key, default=None):
        if key == self.gated and self.armed.is_set() and not self.go.is_set():
            self.reading.set()
            self.go.wait()
            self.passed.set()
        return super().get(key, default)


class Holder(threading.Thread):
    """A user thread that takes data_lock, tells `holding`, runs `call` under it once `ready` is
    set (what it returned goes to `got`) and keeps the lock until `go`."""

    def __init__(self, api, call):
        super().__init__(daemon=True)
        self.api, self.call = api, call
        self.holding, self.ready, self.go = threading.Event(), threading.Event(), threading.Event()
        self.got, self.took = [], None

    def run(self):
        with self.api.data_lock:
            self.holding.set()
            self.ready.wait()
            began = time.monotonic()
            self.got.append(self.call(self.api))
            self.took = time.monotonic() - began
            self.go.wait()


def snapshot_on_road_under_the_lock(start):
    """A session where a query holds the road and is sent just after a user took data_lock, its
    send line and its answer waiting for the lock, and another thread's quote snapshot waits
    behind it or is that query. (api, the user thread holding the lock, the snapshot's thread,
    what the snapshot returned)."""
    limits = GatedLimits()
    api = start(_FTDmaxsize=limits)
    # Far more than the test sends: nothing waits for the flow controller.
    limits.update(Session=1000, ReqQry=1000)
    holder = Holder(api, lambda a: a.get_account_ctp({}))
    got = []
    asking = threading.Thread(target=lambda: got.append(api.get_market_data(dict(SNAPSHOT))),
                              daemon=True)
    limits.armed.set()
    asking.start()
    assert limits.reading.wait(BOUND)
    assert wait_for(lambda: registered(api, "ReqQryDepthMarketData"), timeout=BOUND)
    holder.start()
    assert holder.holding.wait(BOUND)
    limits.go.set()
    return api, holder, asking, got


def lines_of(text, wanted):
    """True when the log holds a line with both words of each pair, in the order given."""
    found = [i for words in wanted
             for i, line in enumerate(text.splitlines()) if all(w in line for w in words)]
    return len(found) == len(wanted) and found == sorted(found)


def test_a_funds_query_under_data_lock_comes_back_at_its_time_out(start):
    api, holder, asking, snapshot = snapshot_on_road_under_the_lock(start)
    holder.ready.set()
    try:
        # Neither answer can be applied while the lock is held: both time out, one after the
        # other, and the funds query's caller is told so under the lock it still holds.
        assert wait_for(lambda: holder.got, timeout=BOUND), "the funds query never came back"
        assert holder.got == [None]
        assert holder.took >= ANSWER_TIMEOUT
        # The snapshot's caller is answered at its time-out too, though the lock is still held.
        assert wait_for(lambda: snapshot == [None], timeout=BOUND)
    finally:
        holder.go.set()
    holder.join(BOUND)
    asking.join(BOUND)
    # The sender's lines stand in the order of the queries, each before the line its caller
    # wrote on learning of its failure (the session's own queries may come between).
    text = log_text(api)
    snapshot_lines = [("查询合约行情快照:获取响应超时", "'wait_return': True"),
                      ("查询合约行情快照超时或其他错误", "")]
    funds_lines = [("查询账户资金:获取响应超时", "'wait_return': True"), ("查询资金账户超时或其他错误", "")]
    assert lines_of(text, snapshot_lines) and lines_of(text, funds_lines)
    assert lines_of(text, [snapshot_lines[0], funds_lines[0]])
    # Let go, the session answers again.
    assert isinstance(api.get_account_ctp({}), dict)


def test_release_under_data_lock_returns_once_the_lock_is_let_go(start):
    api, holder, asking, snapshot = snapshot_on_road_under_the_lock(start)
    holder.ready.set()
    # The funds query is queued behind the snapshot.
    assert wait_for(lambda: registered(api, "ReqQryTradingAccount"), timeout=BOUND)
    ending = threading.Thread(target=api.Release, daemon=True)
    ending.start()
    try:
        assert wait_for(lambda: holder.got, timeout=BOUND), "the funds query never came back"
        assert holder.got == [None]
    finally:
        holder.go.set()
    ending.join(BOUND)
    assert not ending.is_alive(), "Release did not return"
    holder.join(BOUND)
    asking.join(BOUND)
    assert snapshot == [None]
    stop(api)


class Releasing(threading.Thread):
    """A user thread that takes data_lock, calls Release under it and keeps the lock until `go`:
    what the call raised goes to `raised`, and `returned` is set once the call is over."""

    def __init__(self, api):
        super().__init__(daemon=True)
        self.api = api
        self.holding, self.ready, self.go = threading.Event(), threading.Event(), threading.Event()
        self.returned, self.raised = threading.Event(), []

    def run(self):
        with self.api.data_lock:
            self.holding.set()
            self.ready.wait()
            try:
                self.api.Release()
            except RuntimeError as e:
                self.raised.append(str(e))
            self.returned.set()
            self.go.wait()


@pytest.mark.parametrize("front_dropped", [False, True])
def test_release_by_the_holder_of_data_lock_raises_and_ends_nothing(start, front, front_dropped):
    api = start()
    running = alive(api)
    user = Releasing(api)
    user.start()
    assert user.holding.wait(BOUND)
    try:
        if front_dropped:
            # The front's thread reports the drop while the lock is held; Release waits for that
            # thread.
            front.drop_connections(8194)
            assert wait_for(lambda: api.Disconnected is True, timeout=BOUND)
        user.ready.set()
        assert user.returned.wait(BOUND), "Release under data_lock never returned"
        (message,) = user.raised
        assert "请先释放data_lock,再调用Release" in message
        # Nothing was ended.
        assert alive(api) == running
    finally:
        user.go.set()
    user.join(BOUND)
    if front_dropped:
        # The drop's line, held back while the lock was held, is in the log.
        assert wait_for(lambda: "错误原因:8194-发送心跳失败" in log_text(api), timeout=BOUND)
        assert wait_for(lambda: api.Disconnected is False, timeout=BOUND)
    # Let go, the session answers, and Release ends it.
    assert isinstance(api.get_account_ctp({}), dict)
    api.Release()
    assert alive(api) == []


def test_a_release_that_waited_for_a_hold_ends_the_workers_the_hold_kept(start, exchange,
                                                                         short_settings):
    # Release's own wait for the workers the hold keeps runs out under the hold.
    short_settings.close_join_timeout = 0.5
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote)
    order = dict(ORDER, LimitPrice=PRICE - 10)  # rests at the exchange
    (oid,) = api.insert_order(order)
    assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip())
    consumer = workers(api)["sendOnRtnOrder"]
    # The order's returns are booked and pushed: their consumer waits for the next one, so the
    # only return it takes under the hold is the cancel's.
    assert wait_for(lambda: api._OnRtnOrderqueue.empty() and in_idle_wait(consumer),
                    timeout=BOUND)
    refs = sys.getrefcount(api)
    holder = Holder(api, lambda a: a.cancel_order({"order_id": oid, "OrderMemo": ""}))
    holder.start()
    ending = threading.Thread(target=api.Release, daemon=True)
    try:
        assert holder.holding.wait(BOUND)
        holder.ready.set()
        # The cancel is answered; its line waits for the lock, and so does its return's consumer.
        assert wait_for(lambda: holder.got, timeout=BOUND)
        assert holder.got == [{oid: "vmtrd撤单已报送"}]
        assert wait_for(lambda: exchange_status(exchange, oid) == "5", timeout=BOUND)
        # The cancel's return has reached its consumer, which waits for the lock to book it.
        # Released before, the connection would drop the return on its way, and the consumer end
        # with nothing.
        assert wait_for(lambda: api._OnRtnOrderqueue.empty() and in_mutex_wait(consumer),
                        timeout=BOUND)
        # Release waits for the lock no longer than a query waits for its answer: longer than
        # the hold lasts here.
        short_settings.query_answer_timeout = BOUND
        ending.start()
        # The workers that need no lock have ended, the return's consumer has not (nor, at
        # times, those of a query's answers and of the book files).
        assert wait_for(lambda: "sendOnRtnOrder" in alive(api)
                        and not set(alive(api)) & {"sendreqqry_order", "exception",
                                                   "reqoperation", "orderoperation"},
                        timeout=BOUND), alive(api)
        # Release's wait for them has run out: it waits for the lock to write the log (a wait
        # with its bound), as the consumer does to book the cancel's return.
        assert wait_for(lambda: on_the_same_lock(ending, consumer), timeout=BOUND)
        # Once the lock is let go, each has a busy machine's time to book what it holds and end.
        short_settings.close_join_timeout = BOUND
    finally:
        holder.go.set()
    ending.join(2 * BOUND)
    assert not ending.is_alive(), "Release did not return"
    # Once the lock was let go the consumer ended too: the session is over, and no line says a
    # thread still runs.
    assert alive(api) == []
    assert "线程仍在运行" not in log_text(api)
    assert " -撤单:" in log_text(api)  # the cancel's line, written once the lock was free
    holder.join(BOUND)
    holder.api = None
    assert sys.getrefcount(api) == refs - 1  # the session no longer keeps itself


def on_the_same_lock(thread, worker):
    """True while both wait for the same mutex, the worker without a time-out."""
    mine, its = futex_wait(thread), futex_wait(worker)
    return mine is not None and its is not None and mine[0] == its[0] and not its[2]


def resting_orders(api, n):
    """n bids below the book placed, each resting at the exchange: their order ids."""
    assert wait_for(lambda: "rb2601" in api._Quote)
    oids = [next(iter(api.insert_order(dict(BID)))) for _ in range(n)]
    assert wait_for(lambda: all(api._OrderDict[o]["OrderSysID"].strip() for o in oids))
    return oids


def cancels(api, oids):
    return [api.cancel_order({"order_id": oid, "OrderMemo": ""}) for oid in oids]


def test_cancels_behind_an_insert_held_for_data_lock_go_out_once_its_caller_gave_up(
        start, exchange, short_settings):
    api = start()
    oids = resting_orders(api, 2)
    placed = exchange_refs(exchange)
    short_settings.order_answer_timeout = ANSWER_TIMEOUT
    holder = Holder(api, lambda a: [a.insert_order(dict(BID)), *cancels(a, oids)])
    holder.start()
    assert holder.holding.wait(BOUND)
    holder.ready.set()
    try:
        # The insert needs the lock before it goes out: it waits for it until its caller is told
        # it timed out, and is then withdrawn. The cancels behind it go out and are answered, and
        # the exchange cancels both while the lock is still held.
        assert wait_for(lambda: holder.got, timeout=BOUND), "the calls never came back"
        (insert, *answers), = holder.got
        assert TIMED_OUT in insert, insert
        assert answers == [{oid: "vmtrd撤单已报送"} for oid in oids]
        assert wait_for(lambda: [exchange_status(exchange, o) for o in oids] == ["5", "5"],
                        timeout=BOUND)
        assert exchange_refs(exchange) == placed
    finally:
        holder.go.set()
    holder.join(BOUND)
    assert wait_for(lambda: all(api._OrderDict[o]["OrderStatus"] == "5" for o in oids),
                    timeout=BOUND)
    assert wait_for(lambda: " -报单:等待超时已撤回,未发送," in log_text(api), timeout=BOUND)
    # Let go, a later insert goes out: the withdrawn one never did.
    (later,) = api.insert_order(dict(BID))
    assert exchange_refs(exchange) == placed | {later.split("_")[-1]}


def test_an_insert_no_caller_waits_for_holds_the_orders_behind_it_until_the_lock_is_let_go(
        start, exchange, short_settings):
    api = start()
    (oid,) = resting_orders(api, 1)
    placed = exchange_refs(exchange)
    short_settings.order_answer_timeout = ANSWER_TIMEOUT
    unawaited = dict(BID)
    holder = Holder(api, lambda a: [a.sendreq("ReqOrderInsert", unawaited), *cancels(a, [oid])])
    holder.start()
    assert holder.holding.wait(BOUND)
    holder.ready.set()
    try:
        # The insert waits for the lock however long it is held, and the cancel behind it with
        # it: the cancel is told it timed out, and is withdrawn.
        assert wait_for(lambda: holder.got, timeout=BOUND), "the calls never came back"
        (_, answer), = holder.got
        assert CANCEL_TIMED_OUT in answer, answer
        assert exchange_refs(exchange) == placed
    finally:
        holder.go.set()
    holder.join(BOUND)
    # Let go, the insert goes out and is booked; the cancel never does.
    assert wait_for(lambda: " -撤单:等待超时已撤回,未发送," in log_text(api), timeout=BOUND)
    assert wait_for(lambda: exchange_refs(exchange) == placed | {unawaited["OrderRef"]},
                    timeout=BOUND)
    # The exchange may take it before the sender books it.
    assert wait_for(lambda: unawaited["order_id"] in api._OrderDict, timeout=BOUND)
    assert exchange_status(exchange, oid) == "3"


def waited_for(api):
    return api.insert_order(dict(BID))


def unawaited(api):
    kw = dict(BID)
    api.sendreq("ReqOrderInsert", kw)
    return kw


def held_after_an_insert_went_out(api, exchange, placing, call):
    """An insert placed by `placing` on a thread of its own goes out, and a user takes data_lock
    before the session books it, to run `call` under it (a Holder, not yet `ready`). The insert's
    returns (submitted, then accepted) wait at the exchange, so nothing but the hold stands
    before its booking. (the holder, the placing thread, what `placing` returned once it did)."""
    exchange.withhold_answer("OnRtnOrder", times=2)
    _coretest.requests_pause_after_insert_sent()
    placed = []
    placing_thread = threading.Thread(target=lambda: placed.append(placing(api)), daemon=True)
    holder = Holder(api, call)
    try:
        placing_thread.start()
        assert _coretest.requests_wait_paused_after_insert_sent(BOUND), "the insert never went out"
        holder.start()
        assert holder.holding.wait(BOUND)
    finally:
        _coretest.requests_resume_after_insert_sent()
    return holder, placing_thread, placed


@pytest.mark.parametrize("placing", [waited_for, unawaited])
def test_a_cancel_in_a_hold_goes_out_and_books_an_insert_sent_before_the_hold(
        start, exchange, short_settings, placing):
    api = start()
    (oid,) = resting_orders(api, 1)
    short_settings.order_answer_timeout = 5.0
    holder, placing_thread, placed = held_after_an_insert_went_out(
        api, exchange, placing, lambda a: (cancels(a, [oid]), set(a._OrderDict)))
    holder.ready.set()
    try:
        # The cancel made in the hold goes out and is answered while the lock is still held.
        assert wait_for(lambda: holder.got, timeout=BOUND), "the cancel never came back"
        ((answers, book),) = holder.got
        assert answers == [{oid: "vmtrd撤单已报送"}]
        assert wait_for(lambda: exchange_status(exchange, oid) == "5", timeout=BOUND)
        # A cancel looks its order up in the book, so it first books every insert that went
        # out: the other thread's insert is in the book, and its caller answered, in the hold.
        assert wait_for(lambda: placed, timeout=BOUND), "the insert's caller was not answered"
        (answer,) = placed
        new = next(iter(answer)) if placing is waited_for else answer["order_id"]
        assert new in book
    finally:
        holder.go.set()
    holder.join(BOUND)
    placing_thread.join(BOUND)
    if placing is waited_for:
        assert list(answer) == [new] and answer[new]["OrderRef"] == new.split("_")[-1]
    # Its return, let through, then moves it on in the book.
    exchange.release_answers("OnRtnOrder")
    assert wait_for(lambda: api._OrderDict[new]["OrderStatus"] == "3", timeout=BOUND)
    assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "5", timeout=BOUND)
    log = log_text(api)
    assert "获取回报超时" not in log and "等待超时已撤回" not in log


def test_a_release_in_the_hold_tells_the_caller_of_an_insert_sent_before_it_what_came_of_it(
        start, exchange):
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote)
    holder, placing_thread, placed = held_after_an_insert_went_out(
        api, exchange, waited_for, lambda a: None)
    ending = threading.Thread(target=api.Release, daemon=True)
    try:
        ending.start()
        # The order sender has taken its stop item and waits for the lock to book the insert.
        assert wait_for(lambda: not set(alive(api)) & {"exception", "reqoperation",
                                                       "orderoperation"}, timeout=BOUND)
        assert placed == []
    finally:
        holder.ready.set()
        holder.go.set()
    ending.join(BOUND)
    placing_thread.join(BOUND)
    # The insert went out: its caller is told so, with its order, not that the session closed.
    (answer,) = placed
    assert isinstance(answer, dict), answer
    (new,) = answer
    assert answer[new]["OrderRef"] == new.split("_")[-1]
    assert new.split("_")[-1] in exchange_refs(exchange)
    exchange.release_answers("OnRtnOrder")


def exchange_refs(exchange):
    return {o.OrderRef for o in exchange.orders(USER)}


def exchange_status(exchange, oid):
    ref = oid.split("_")[-1]
    return next((o.OrderStatus for o in exchange.orders(USER) if o.OrderRef == ref), None)


def alive(api):
    return [name for name, t in workers(api).items() if t.is_alive()]


# The insert's caller waits this long; the cancel's caller longer (it goes out at the insert's
# time-out) or shorter (it has run out by then). Long enough for a busy machine to get the
# cancel queued and the lock taken well before the shorter one runs out.
INSERT_WAIT = 6.0
CANCEL_WAITS = {"the cancel's time-out later": INSERT_WAIT + 4.0,
                "the cancel's time-out earlier": INSERT_WAIT / 2}


@pytest.mark.parametrize("cancel_wait", CANCEL_WAITS.values(), ids=CANCEL_WAITS.keys())
def test_a_cancel_behind_another_threads_insert_held_for_data_lock(start, exchange,
                                                                   short_settings, cancel_wait):
    """Another thread's insert, checked and queued, waits at the order sender for the lock a user
    holds; a third thread's cancel is queued behind it. At the insert's time-out the insert is
    withdrawn and the cancel goes out; the insert's caller is answered then, while the lock is
    still held, and the line that answers it is written once the lock is let go. A cancel whose
    own time-out ran out first is withdrawn unsent too, and its caller is answered at its
    time-out as well."""
    limits = GatedLimits("OrderInsert")
    api = start(_FTDmaxsize=limits)
    limits.update(Session=1000, ReqQry=1000, OrderInsert=1000, OrderAction=1000)
    (oid,) = resting_orders(api, 1)
    placed = exchange_refs(exchange)
    short_settings.order_answer_timeout = INSERT_WAIT
    limits.armed.set()
    inserted, cancelled = [], []
    inserting = threading.Thread(target=lambda: inserted.append(api.insert_order(dict(BID))),
                                 daemon=True)
    inserting.start()
    # The order sender has the insert, checked, and waits at its limit.
    assert limits.reading.wait(BOUND)
    short_settings.order_answer_timeout = cancel_wait
    # The user takes the lock as soon as the cancel, looked up, is queued behind the insert.
    holding, go = threading.Event(), threading.Event()

    def hold():
        wait_for(lambda: registered(api, "ReqOrderAction"), timeout=BOUND, step=0.0005)
        with api.data_lock:
            holding.set()
            go.wait()

    holder = threading.Thread(target=hold, daemon=True)
    holder.start()
    cancelling = threading.Thread(
        target=lambda: cancelled.append(cancels(api, [oid])[0]), daemon=True)
    cancelling.start()
    assert holding.wait(BOUND)
    limits.go.set()
    try:
        assert cancelled == [], "the cancel was answered before the lock was taken"
        if cancel_wait > INSERT_WAIT:
            # The cancel goes out at the insert's time-out, and the exchange cancels the order,
            # while the lock is still held.
            assert wait_for(lambda: cancelled, timeout=BOUND), "the cancel never came back"
            assert cancelled == [{oid: "vmtrd撤单已报送"}]
            assert wait_for(lambda: exchange_status(exchange, oid) == "5", timeout=BOUND)
        else:
            # Both callers gave up; the order sender withdrew both and waits for the next order.
            sender = workers(api)["sendreqqry_order"]
            assert wait_for(lambda: cancelled and in_idle_wait(sender), timeout=BOUND)
        # A caller that gave up is answered at its time-out, while the lock is still held; the
        # line that answers it waits for the lock.
        assert wait_for(lambda: inserted, timeout=BOUND), "the insert's caller was not answered"
        assert TIMED_OUT not in log_text(api) and CANCEL_TIMED_OUT not in log_text(api)
    finally:
        go.set()
    holder.join(BOUND)
    inserting.join(BOUND)
    cancelling.join(BOUND)
    (insert,) = inserted
    assert TIMED_OUT in insert, insert
    assert wait_for(lambda: " -报单:等待超时已撤回,未发送," in log_text(api), timeout=BOUND)
    assert wait_for(lambda: insert in log_text(api), timeout=BOUND)
    if cancel_wait < INSERT_WAIT:
        (cancel,) = cancelled
        assert CANCEL_TIMED_OUT in cancel, cancel
        assert wait_for(lambda: " -撤单:等待超时已撤回,未发送," in log_text(api), timeout=BOUND)
        assert wait_for(lambda: cancel in log_text(api), timeout=BOUND)
        assert exchange_status(exchange, oid) == "3"
    assert exchange_refs(exchange) == placed


# An order whose caller gave up while the order sender held it at the request limits: the sender
# withdraws it once it goes on, and logs why. (the limit it waits at, the call, the line)
SENDER_WITHDRAWN = {
    "an insert": ("OrderInsert", lambda api, oid: api.insert_order(dict(BID)),
                  " -报单:等待超时已撤回,未发送,"),
    "a cancel": ("OrderAction", lambda api, oid: cancels(api, [oid])[0],
                 " -撤单:等待超时已撤回,未发送,"),
}


@pytest.mark.parametrize("gated, call, line", SENDER_WITHDRAWN.values(), ids=SENDER_WITHDRAWN.keys())
def test_a_line_the_order_sender_queues_in_a_hold_is_written_as_the_hold_ends(
        start, exchange, short_settings, gated, call, line):
    """The order sender withdraws an order while a user holds data_lock: its line waits for the
    lock, and is written as the user lets it go, though no order follows to write it."""
    limits = GatedLimits(gated)
    api = start(_FTDmaxsize=limits)
    limits.update(Session=1000, ReqQry=1000, OrderInsert=1000, OrderAction=1000)
    (oid,) = resting_orders(api, 1)
    placed = exchange_refs(exchange)
    short_settings.order_answer_timeout = ANSWER_TIMEOUT
    limits.armed.set()
    got = []
    caller = threading.Thread(target=lambda: got.append(call(api, oid)), daemon=True)
    caller.start()
    assert limits.reading.wait(BOUND)
    # The caller gives up while the sender holds its order at the limit.
    caller.join(BOUND)
    assert "获取回报超时" in str(got), got
    sender = workers(api)["sendreqqry_order"]
    api.data_lock.acquire()
    try:
        limits.go.set()
        assert limits.passed.wait(BOUND)
        # Withdrawn, its line queued behind the hold, the sender waits for the next order.
        assert wait_for(lambda: in_idle_wait(sender), timeout=BOUND)
        assert line not in log_text(api)
    finally:
        api.data_lock.release()
    assert wait_for(lambda: line in log_text(api), timeout=BOUND), "the line waits for an order"
    assert exchange_refs(exchange) == placed
    assert exchange_status(exchange, oid) == "3"


WITHDRAWN = ":等待超时已撤回,未发送,参数:"

# Calls another thread makes while a user holds data_lock, each needing the lock before its
# request can go out: (the call, given the session and a resting order's id; the label of its
# line; what it answers on giving up, "line" for that line; whether what it answers once the lock
# is let go is right, given the session, the answer and the order's id).
OTHER_THREAD_CALLS = {
    "get_account_ctp": (lambda api, oid: api.get_account_ctp({}), " -查询账户资金", None,
                        lambda api, got, oid: isinstance(got, dict)),
    "get_market_data": (lambda api, oid: api.get_market_data(dict(SNAPSHOT)), " -查询合约行情快照",
                        None, lambda api, got, oid: got["InstrumentID"] == "rb2601"),
    "insert_order": (lambda api, oid: api.insert_order(dict(BID)), " -报单", "line",
                     lambda api, got, oid: isinstance(got, dict) and len(got) == 1),
    "cancel_order": (lambda api, oid: api.cancel_order({"order_id": oid, "OrderMemo": ""}),
                     " -撤单", "line", lambda api, got, oid: got == {oid: "vmtrd撤单已报送"}),
    "sendreq": (lambda api, oid: api.sendreq("ReqQryTradingAccount", {}), " -查询账户资金", None,
                lambda api, got, oid: got is None),
    # A rate look-up gives up as a failed query does: rates of zeros.
    "get_symbol_commission": (lambda api, oid: api.get_symbol_commission("rb2601", True),
                              " -查询合约手续费", {"OpenRatioByMoney": 0},
                              lambda api, got, oid: got["OpenRatioByMoney"] == 0.0001),
    # The paper exchange holds no combination of rb2601: the query goes out and finds none.
    "qry_comb_leg": (lambda api, oid: api.qry_comb_leg({"LegInstrumentID": "rb2601"}),
                     " -组合腿信息查询", None,
                     lambda api, got, oid: " -组合腿信息查询:发送成功" in log_text(api)),
}


def gave_up_with(got, answer, line):
    """True when got is what a call answers on giving up: its line, None, or the values given."""
    if answer == "line":
        return line in got
    if answer is None:
        return got is None
    return all(got[k] == v for k, v in answer.items())


@pytest.mark.parametrize("call", OTHER_THREAD_CALLS)
def test_another_threads_call_under_a_hold_comes_back_unsent_at_its_time_out(
        start, exchange, short_settings, call):
    make, label, answer, right = OTHER_THREAD_CALLS[call]
    line = label + WITHDRAWN
    api = start()
    (oid,) = resting_orders(api, 1)
    placed = exchange_refs(exchange)
    short_settings.order_answer_timeout = ANSWER_TIMEOUT
    got = []
    with held_by_another_thread(api, BOUND):
        caller = threading.Thread(target=lambda: got.append(make(api, oid)), daemon=True)
        caller.start()
        # It gives up at its time-out while the lock is still held: nothing went out, and its
        # line waits for the lock.
        assert wait_for(lambda: got, timeout=BOUND), "the call waited for the lock"
        assert gave_up_with(got[0], answer, line), got
        assert line not in log_text(api)
        assert exchange_refs(exchange) == placed
    assert wait_for(lambda: line in log_text(api), timeout=BOUND)
    assert exchange_refs(exchange) == placed and exchange_status(exchange, oid) == "3"
    # Let go, the same call goes through.
    short_settings.order_answer_timeout = short_settings.query_answer_timeout = BOUND
    again = make(api, oid)
    assert right(api, again, oid), again


def test_an_order_sent_with_sendreq_and_given_up_for_the_lock_brings_no_event(
        start, exchange, short_settings):
    api = start()
    events = api._Notify["rtn_queue"]
    while not events.empty():  # the start-up's
        events.get_nowait()
    placed = exchange_refs(exchange)
    short_settings.order_answer_timeout = ANSWER_TIMEOUT
    kw, got = dict(BID), []
    with held_by_another_thread(api, BOUND):
        threading.Thread(target=lambda: got.append(api.sendreq("ReqOrderInsert", kw)),
                         daemon=True).start()
        assert wait_for(lambda: got, timeout=BOUND), "the call waited for the lock"
        assert got == [None] and "order_id" not in kw
    # Only the line tells.
    assert wait_for(lambda: " -报单" + WITHDRAWN in log_text(api), timeout=BOUND)
    # Let go, the same order goes out; the events up to its resting one are its own only.
    short_settings.order_answer_timeout = BOUND
    again = dict(BID)
    api.sendreq("ReqOrderInsert", again)
    seen = []
    while not any(r["OrderStatus"] == "3" for r in seen):
        seen += events.get(timeout=BOUND).get("order", {}).values()
    assert {r["order_id"] for r in seen} == {again["order_id"]}
    assert len(exchange_refs(exchange) - placed) == 1


LOCK_WAIT = f":等待data_lock超时({ANSWER_TIMEOUT}秒),其他线程仍持有该锁"

# Reads of a book another thread makes while a user holds data_lock, named as their TimeoutError
# names them: (the read, given the session; whether what it reads once the lock is let go is right,
# given the resting order's id). A read has no time-out of its own; it waits for the lock as long
# as a query waits for its answer. So does a write of a book.
OTHER_THREAD_READS = {
    "_TradeDict =": (lambda api: setattr(api, "_TradeDict", {}), lambda got, oid: got is None),
    "_OrderDict": (lambda api: api._OrderDict, lambda got, oid: oid in got),
    "TradingDay": (lambda api: api.TradingDay, lambda got, oid: len(got) == 8),
    "get_account": (lambda api: api.get_account(), lambda got, oid: "Balance" in got),
    "get_position": (lambda api: api.get_position("rb2601"),
                     lambda got, oid: isinstance(got, dict)),
    "get_symbol_order": (lambda api: api.get_symbol_order("rb2601"),
                         lambda got, oid: oid in [o["order_id"] for o in got]),
    "get_frozen_margin": (lambda api: api.get_frozen_margin("rb2601"),
                          lambda got, oid: got > 0),
}


@pytest.mark.parametrize("read", OTHER_THREAD_READS)
def test_another_threads_read_under_a_hold_raises_at_the_query_time_out(start, read):
    make, right = OTHER_THREAD_READS[read]
    api = start()
    (oid,) = resting_orders(api, 1)
    got = []

    def reading():
        try:
            got.append(make(api))
        except TimeoutError as e:
            got.append(e)

    with held_by_another_thread(api, BOUND):
        reader = threading.Thread(target=reading, daemon=True)
        reader.start()
        # It gives up while the lock is still held, and says why.
        assert wait_for(lambda: got, timeout=BOUND), "the read waited for the lock"
        name = read.split()[0]
        assert isinstance(got[0], TimeoutError) and str(got[0]) == name + LOCK_WAIT, repr(got[0])
    # Let go, the same read reads.
    assert right(make(api), oid)


def answer_to(api, req_id):
    """The answer of the served request req_id on the session's answer channel."""
    while True:
        item = api._Notify["ans_queue"].get(timeout=BOUND)
        if isinstance(item, dict) and req_id in item:
            return item


def test_a_served_read_under_a_hold_is_answered_with_the_words_of_its_time_out(start):
    api = start()
    line = " -请求未执行:" + LOCK_WAIT[1:] + ",参数:"
    with held_by_another_thread(api, BOUND):
        api._Reqqueue.put({"reqfuncname": "get_account", "ReqID": 5})
        answer = answer_to(api, 5)
        assert answer["return"] is True and line in answer[5], answer
        # The line waits for the lock.
        assert line not in log_text(api)
    assert wait_for(lambda: line in log_text(api), timeout=BOUND)
    api._Reqqueue.put({"reqfuncname": "get_account", "ReqID": 6})
    assert "Balance" in answer_to(api, 6)[6]
