"""What the caller of an order is told agrees with what became of the order. One held before it
goes out (by the flow controller, then by a user holding data_lock, or by a release) either goes
out and its caller is told so, or its caller is told it failed and it never goes out; one that
went out is answered with what came of it, however late its sender is."""

import sys
import threading

import pytest

from velmora.libs import _coretest

from held_account import ORDER, PRICE, exchange, registered, start  # noqa: F401
from live_session import USER, HeldConsole, in_threads, log_text, shortened, wait_for, workers

# A bid below the book: the order rests at the exchange.
BID = dict(ORDER, LimitPrice=PRICE - 10)
CUT_OFF = "交易接口已释放,请求未完成"
TIMED_OUT = " -报单错误,获取回报超时,"
# What the order sender prints of an insert the front refused with -3.
TOO_MANY = " -报单:表示每秒发送请求数超过许可数,nRequestID:"
# Far longer than an answer takes once nothing holds it up.
SOON = 5.0
# Far longer than a wait takes on a busy machine, far shorter than forever.
BOUND = 30.0
ASK_ID = 7


class WatchedLimits(dict):
    """The session's request limits (`_FTDmaxsize`), noting each insert limit the order sender
    reads: it reads it at every check of the flow controller while an order waits there."""

    def __init__(self):
        super().__init__()
        self.insert_reads = []

    def get(self, key, default=None):
        value = super().get(key, default)
        if key == "OrderInsert":
            self.insert_reads.append(value)
        return value


@pytest.fixture(autouse=True)
def restored_settings(short_settings):
    """The flow control and the answer time-out each test sets, as they were after it."""
    yield from shortened(dict(flow_control_window=0.01, order_answer_timeout=60.0))


def direct(api):
    return api.insert_order(dict(BID))


def through_the_order_channel(api):
    api._Orderqueue.put(dict(BID, reqfuncname="insert_order", ReqID=ASK_ID))
    return api._Notify["ans_order_queue"].get(timeout=120.0)[ASK_ID]


def held_at_the_flow_controller(start, exchange, ask, answer_timeout):
    """A session where order A went out and order B, asked for by `ask`, waits for the flow
    controller (one insert a window, and a window far longer than the test): (api, limits, B's
    caller's thread, what B's caller was told (filled when it returns), B's OrderRef)."""
    limits = WatchedLimits()
    api = start(_FTDmaxsize=limits)
    assert wait_for(lambda: "rb2601" in api._Quote)
    limits.update(Session=1000, ReqQry=1000, OrderInsert=1)
    _coretest.settings.flow_control_window = 600.0
    _coretest.settings.order_answer_timeout = answer_timeout
    (first,) = direct(api)
    assert [o.OrderRef for o in exchange.orders(USER)] == [first.split("_")[-1]]
    checks = len(limits.insert_reads)
    threads, told = in_threads({"B": lambda: ask(api)})
    # B's caller waits for it, and the sender checks B's admission: it is B that waits there.
    assert wait_for(lambda: len(registered(api, "ReqOrderInsert")) == 2
                    and len(limits.insert_reads) > checks)
    (ref,) = [r["OrderRef"] for r in registered(api, "ReqOrderInsert")
              if r["order_id"] != first]
    return api, limits, threads[0], told, ref


def admit(limits, inserts):
    """Lets `inserts` orders a window through and waits until the sender has read so."""
    seen = len(limits.insert_reads)
    limits["OrderInsert"] = inserts
    assert wait_for(lambda: inserts in limits.insert_reads[seen:])


def exchange_refs(exchange):
    return {o.OrderRef for o in exchange.orders(USER)}


@pytest.mark.parametrize("ask", [direct, through_the_order_channel])
def test_an_order_admitted_while_a_user_holds_data_lock(start, exchange, ask):
    timeout = 1.0
    api, limits, caller, told, ref = held_at_the_flow_controller(start, exchange, ask, timeout)
    (first,) = api._OrderDict
    # The cancel made behind B waits for its answer as long as a busy machine needs; B's caller
    # keeps the time-out it was given.
    _coretest.settings.order_answer_timeout = BOUND
    with api.data_lock:
        # The sender goes on, and needs data_lock before B goes out; B's caller gives up waiting
        # meanwhile and withdraws B. The sender then takes up what comes behind B: a cancel, which
        # needs no lock, is sent and answered under the hold.
        admit(limits, 2)
        assert api.cancel_order({"order_id": first, "OrderMemo": ""}) == {first: "vmtrd撤单已报送"}
    # B's caller writes its line once the lock is free.
    caller.join(BOUND)
    # B's caller was told it timed out, and B never went out.
    assert TIMED_OUT in told["B"], told
    assert wait_for(lambda: f"'OrderRef': '{ref}'" in withdrawn_lines(api), timeout=SOON)
    # A later order answered: the sender is done with B.
    limits["OrderInsert"] = 10
    (later,) = direct(api)
    assert ref not in exchange_refs(exchange)
    assert later.split("_")[-1] in exchange_refs(exchange)


def withdrawn_lines(api):
    return "".join(line for line in log_text(api).splitlines() if "等待超时已撤回,未发送" in line)


def test_a_release_while_a_user_holds_data_lock_answers_at_once(start, exchange):
    api, limits, caller, told, ref = held_at_the_flow_controller(start, exchange, direct, 30.0)
    ending = threading.Thread(target=api.Release)
    try:
        with api.data_lock:
            admit(limits, 2)
            ending.start()
            # B is not on its way yet: its caller learns at once that the session was released,
            # long before its own time-out.
            caller.join(SOON)
            assert told == {"B": CUT_OFF}, told
    finally:
        if ending.ident is not None:
            ending.join(SOON * 4)
    # The sender, let go, ends with the session: B never went out.
    sender = workers(api)["sendreqqry_order"]
    assert sender.join(SOON * 4)
    assert ref not in exchange_refs(exchange)


@pytest.mark.parametrize("released", [False, True])
def test_a_claimed_order_is_answered_by_its_sender_however_late(start, exchange, monkeypatch,
                                                                released):
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote)
    timeout = 1.0
    _coretest.settings.order_answer_timeout = timeout
    console = HeldConsole(sys.stdout, TOO_MANY)
    monkeypatch.setattr(sys, "stdout", console)
    exchange.set_return_code("ReqOrderInsert", -3)
    threads, told = in_threads({"B": lambda: direct(api)})
    ending = threading.Thread(target=api.Release)
    try:
        # The sender claimed B and sent it; the front refused it, and the sender is held printing
        # so (and the session is released meanwhile).
        assert console.holding.wait(SOON)
        if released:
            ending.start()
            # The release has let go of the orders not yet claimed and ended the workers that
            # were free to end.
            assert wait_for(lambda: not workers(api)["reqoperation"].is_alive(), timeout=BOUND)
        # B's caller is answered while the sender is held, at the latest once its time-out, and
        # as long again, are past.
        threads[0].join(2 * timeout + SOON)
    finally:
        console.go.set()
        if ending.ident is not None:
            ending.join(SOON * 4)
    threads[0].join(SOON)
    # Its caller is told what the front said, not that it timed out or was cut off.
    assert TOO_MANY in told["B"], told
    assert exchange.orders(USER) == []


def test_a_refused_order_is_answered_before_its_line_is_printed(start, exchange, monkeypatch):
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote)
    console = HeldConsole(sys.stdout, TOO_MANY)
    monkeypatch.setattr(sys, "stdout", console)
    exchange.set_return_code("ReqOrderInsert", -3)
    threads, told = in_threads({"B": lambda: direct(api)})
    try:
        # A console that takes no more holds the print, not the caller: it is told what the front
        # said, and the log has the line, while the print still waits.
        threads[0].join(SOON)
        assert TOO_MANY in told.get("B", ""), told
        assert wait_for(lambda: told["B"] in log_text(api), timeout=SOON)
        assert console.holding.wait(SOON) and not console.go.is_set()
    finally:
        console.go.set()
    assert exchange.orders(USER) == []


def test_cancels_made_in_one_hold_of_data_lock_are_each_sent_and_answered(start, exchange):
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote)
    oids = [next(iter(direct(api))) for _ in range(3)]
    assert wait_for(lambda: all(api._OrderDict[o]["OrderSysID"].strip() for o in oids))
    _coretest.settings.order_answer_timeout = 1.0
    threads, told = in_threads({"cancels": lambda: locked_cancels(api, oids)})
    # The sender takes each cancel up at once and needs no lock to send or answer it: the lines
    # it logs wait for the lock, not the cancels behind them.
    threads[0].join(SOON * 4)
    assert told == {"cancels": [{oid: "vmtrd撤单已报送"} for oid in oids]}, told
    assert wait_for(lambda: all(api._OrderDict[o]["OrderStatus"] == "5" for o in oids))
    # Their lines are written once the lock is free.
    assert wait_for(lambda: log_text(api).count(" -撤单:") == 3)


def locked_cancels(api, oids):
    with api.data_lock:
        return [api.cancel_order({"order_id": oid, "OrderMemo": ""}) for oid in oids]
