"""Two sessions on one paper exchange whose channels call each other. Each session puts the event
of its own new order while it holds its data_lock; in that put the user calls the other session,
whose own put, at the same moment, calls the first. Each call needs the lock the other put holds.
Neither waits past its own time-out (a read of a book, which has none, past the query's): it comes
back with the words of a time-out, nothing is sent, both puts return, and both sessions go on
booking and answering."""

import threading

import pytest

from velmora import linkwell

from held_account import ORDER, PRICE, channels, held_exchange
from live_session import (USER, front, log_text, sessions, shortened, stop, wait_for,  # noqa: F401
                          workers)
from test_calls_on_session_threads import CallingChannel, placed
from test_cancel_during_reload import BID

OTHER_USER = "u2"
# The calls' own time-outs while the puts cross.
TIME_OUT = 2.0
# Far longer than anything here takes once nothing holds it up, on a busy machine too.
BOUND = 60.0
WITHDRAWN = ":等待超时已撤回,未发送,参数:"
LOCK_WAIT = f":等待data_lock超时({TIME_OUT}秒),其他线程仍持有该锁"

# Each call a put makes on the other session (given that session's resting order): the label its
# time-out line starts with, and whether the call asks the exchange to change an order; for a read
# of a book, the name its TimeoutError starts with, and "read".
CALLS = {
    "get_account": (lambda api, oid: api.get_account(), "get_account", "read"),
    "_OrderDict": (lambda api, oid: api._OrderDict, "_OrderDict", "read"),
    "get_position": (lambda api, oid: api.get_position("rb2601"), "get_position", "read"),
    "get_account_ctp": (lambda api, oid: api.get_account_ctp({}), " -查询账户资金", False),
    "get_market_data": (lambda api, oid: api.get_market_data({"InstrumentID": "rb2601"}),
                        " -查询合约行情快照", False),
    "insert_order": (lambda api, oid: api.insert_order(dict(ORDER, LimitPrice=PRICE - 12)),
                     " -报单", True),
    "cancel_order": (lambda api, oid: api.cancel_order({"order_id": oid, "OrderMemo": ""}),
                     " -撤单", True),
}


@pytest.fixture
def exchange():
    """The held account of the session suites, and a second account like it."""
    ex = held_exchange(OTHER_USER)
    yield ex
    ex.close()


# Sessions whose puts never came back: kept, never released, since a Release would wait for
# their hung threads for ever; the process's end lets them go.
_HUNG = []


@pytest.fixture
def pair(tmp_path, front):
    """(start, hung): start(user, rtn_queue) makes that user's session and waits for its start-up;
    each is stopped after the test, but those put in `hung`."""
    make, made = sessions(tmp_path, front, quote_queue=linkwell.ThreadChan)
    hung = []

    def start(user, rtn_queue):
        api = make(UserID=user, Notify=dict(channels(), rtn_queue=rtn_queue))
        assert api._Notify["ans_queue"].get(timeout=BOUND) is True
        return api

    yield start, hung
    for api in made:
        if api in hung:
            _HUNG.append(api)
        else:
            stop(api)


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """No request limit in the way of the start-ups and the orders."""
    yield from shortened({"flow_control_window": 0.01})


USERS = (USER, OTHER_USER)


def two_sessions(start, short_settings, shorten=True):
    """Both users' sessions, each with a calling rtn_queue and a resting order, and the calls'
    time-outs shortened unless `shorten` is False: (chans, apis, resting order ids)."""
    chans = [CallingChannel(), CallingChannel()]
    apis = [start(user, chan) for user, chan in zip(USERS, chans)]
    resting = [placed(api) for api in apis]
    if shorten:
        short_settings.query_answer_timeout = TIME_OUT
        short_settings.order_answer_timeout = TIME_OUT
    return chans, apis, resting


def both_back(chans, apis, hung):
    """Waits for both puts' calls to come back; fails, keeping the sessions, when one never does."""
    for user, chan in zip(USERS, chans):
        if not chan.done.wait(BOUND):
            hung.extend(apis)
            pytest.fail(f"{user}'s put never returned: the calls wait for each other")


def crossing(barrier, call):
    """call, made once the other session's put got to the barrier too; the put returns (and lets
    its lock go) only once the other call came back as well, so neither is let through by the
    other's return. What call answered."""
    barrier.wait(timeout=BOUND)
    try:
        return call()
    finally:
        barrier.wait(timeout=BOUND)


def new_order_event(resting):
    """Whether an item is the `order` event of an order other than the resting one: the session's
    own new order (a late event of the resting order does not count)."""
    return lambda item: (isinstance(item, dict) and "order" in item
                         and resting not in item["order"])


def exchange_orders(exchange, user):
    """{OrderRef: OrderStatus} of the user's orders at the exchange."""
    return {o.OrderRef: o.OrderStatus for o in exchange.orders(user)}


def event_of(chan, oid):
    """Waits for the `order` event of oid on the channel; True once it came."""
    while True:
        try:
            item = chan.get(timeout=BOUND)
        except Exception:
            return False
        if isinstance(item, dict) and oid in item.get("order", {}):
            return True


@pytest.mark.parametrize("call", CALLS)
def test_calls_crossing_between_two_sessions_puts_come_back_at_their_time_out(
        pair, exchange, short_settings, call):
    make, label, changes_orders = CALLS[call]
    start, hung = pair
    chans, apis, resting = two_sessions(start, short_settings, shorten=False)
    # No thread takes the lock on a timer meanwhile: a line queued behind a put's hold is written
    # as that put lets the lock go, not by whoever takes it next.
    timers = {name: getattr(short_settings, name) for name in ("book_save_interval", "login_poll")}
    for name in timers:
        setattr(short_settings, name, 100 * BOUND)
    before = [exchange_orders(exchange, user) for user in USERS]
    # The put of each session's next order event (put under that session's data_lock) calls the
    # other session. The calls' time-outs are shortened once both puts are there: each session's
    # own order, sent before, is awaited as long as a busy machine takes.

    def short_time_outs():
        short_settings.query_answer_timeout = TIME_OUT
        short_settings.order_answer_timeout = TIME_OUT

    barrier = threading.Barrier(2, action=short_time_outs)
    for chan, own, other, oid in zip(chans, resting, apis[::-1], resting[::-1]):
        chan.arm(other, new_order_event(own),
                 lambda api, oid=oid: crossing(barrier, lambda: make(api, oid)))

    # Each session's own new order: its event's put makes the call on the other session.
    own = [threading.Thread(target=api.insert_order, args=(dict(BID),), daemon=True)
           for api in apis]
    for t in own:
        t.start()
    both_back(chans, apis, hung)
    for t in own:
        t.join(BOUND)

    for api, other, chan, user, was in zip(apis, apis[::-1], chans, USERS[::-1], before[::-1]):
        [got] = chan.got
        if changes_orders == "read":
            # It raised the words of its time-out; a read asks nothing of the exchange.
            assert isinstance(got, TimeoutError) and str(got) == label + LOCK_WAIT, repr(got)
            continue
        if changes_orders:
            # Answered with its line: nothing sent, the other session's orders as they were.
            assert isinstance(got, str) and label + WITHDRAWN in got, got
            now = exchange_orders(exchange, user)
            assert {ref: now[ref] for ref in was} == was
            assert len(now) == len(was) + 1  # the other session's own order only
        else:
            assert got is None, got
        assert wait_for(lambda: label + WITHDRAWN in log_text(other), timeout=BOUND)

    # Both sessions go on: each books a new order, puts its event and answers a funds query.
    for name, value in timers.items():
        setattr(short_settings, name, value)
    short_settings.query_answer_timeout = BOUND
    short_settings.order_answer_timeout = BOUND
    for api, chan, user in zip(apis, chans, USERS):
        oid = placed(api, dict(BID, LimitPrice=PRICE - 13))
        assert event_of(chan, oid), f"{user}'s order event never came"
        funds = api.get_account_ctp({})
        assert funds is not None and funds["AccountID"] == user, funds


RELEASE_WAIT = f"Release:等待data_lock超时({TIME_OUT}秒),其他线程仍持有该锁;交易接口已释放,线程仍在运行:"
RUNNING = " -交易接口已释放,线程仍在运行:"
RELEASE_AGAIN = ";日志尚未写完,由持有该锁的线程释放该锁时写入;该锁释放后可再调用Release"


def test_puts_releasing_each_others_session_come_back_and_each_session_releases_again(
        pair, exchange, short_settings):
    start, hung = pair
    chans, apis, resting = two_sessions(start, short_settings)
    # Both puts, and the test's own thread, are let through at once; each put returns only once
    # the other's Release came back.
    inside, back = threading.Barrier(3), threading.Barrier(2)

    def release(api):
        inside.wait(timeout=BOUND)
        try:
            return api.Release()
        finally:
            back.wait(timeout=BOUND)

    for chan, own, other in zip(chans, resting, apis[::-1]):
        chan.arm(other, new_order_event(own), release)
    own = [threading.Thread(target=api.insert_order, args=(dict(BID),), daemon=True)
           for api in apis]
    for t in own:
        t.start()
    inside.wait(timeout=BOUND)
    before = exchange_orders(exchange, USER)
    # Another thread's insert on one of them while both puts are inside Release.
    answer = []
    insert = threading.Thread(
        target=lambda: answer.append(apis[0].insert_order(dict(ORDER, LimitPrice=PRICE - 12))),
        daemon=True)
    insert.start()
    both_back(chans, apis, hung)
    insert.join(BOUND)
    assert answer, "the insert never returned"
    [text] = answer
    assert isinstance(text, str), text  # refused or withdrawn, and so not sent:
    assert exchange_orders(exchange, USER) == before

    for chan, released in zip(chans, apis[::-1]):
        # It says what it did (the API released, the threads told to stop) and what it left.
        [got] = chan.got
        assert isinstance(got, TimeoutError), repr(got)
        words = str(got)
        assert words.startswith(RELEASE_WAIT) and words.endswith(RELEASE_AGAIN), words
        running = words[len(RELEASE_WAIT):-len(RELEASE_AGAIN)].split(",")
        assert released.sendOnRtnOrder.name in running, words
    for t in own:
        t.join(BOUND)

    # Once the puts let their locks go, each session is released again, to its end.
    for api in apis:
        assert api.Release() is None
        assert [name for name, t in workers(api).items() if t.is_alive()] == []
        # The line of the first Release, written as the lock was let go.
        [line] = [line for line in log_text(api).splitlines() if RUNNING in line]
        assert api.sendOnRtnOrder.name in line.split(RUNNING)[1].split(","), line
