"""The loads of the position books once logged in (after a start-up that left them unsure) follow
the start-up's rule: one load on its way at a time; a lost, refused or unsent query is sent once
more, then the load is named in a line and asked again later; an answer of a replaced query or of
a lost connection loads nothing. A fill waits for a load no longer than the hold from its
arrival, then is taken as held by it: the details and `get_position` equal the exchange's once a
line says so."""

import threading
from contextlib import contextmanager

import pytest

from velmora.libs import thosttraderapi as tdapi

from fill_helpers import exchange_sides, session_sides
from live_session import (USER, in_idle_wait, in_mutex_wait, log_text, set_settings,
                          wait_for, workers)
from test_fills_during_startup_loads import (AGREED, BOUND, LOADED_AGAIN,  # noqa: F401
                                             UNJUDGED_ONCE_IN, exchange, exchange_books, fill,
                                             leave_the_details_unsure, resting, session_books,
                                             start)

COMBINES = "ReqQryInvestorPositionCombineDetail"
DETAILS = "ReqQryInvestorPositionDetail"
IDS = ("rb2601", "m2605", "m2601")
# Long enough that a fill held for a whole hold fails the test's bound.
LONG_HOLD = 600.0
# Short enough that a lost query is given up within the test's bound.
SHORT_HOLD = 2.0
SENT_AGAIN = "查询账户持仓明细失败,获取响应超时,再次查询\n"
NAMED = ("重新查询组合持仓明细和持仓明细未完成,查询账户持仓明细失败,获取响应超时,再次查询仍失败;"
         "持仓明细未更新,可能与柜台不符,稍后再次查询组合持仓明细和持仓明细")
REPLACED = "的响应在其后的查询之后到达,未载入,nRequestID:"

# how: (the details query's fault, the hold, the lines that tell of it)
HOWS = {
    "answered": (None, LONG_HOLD, []),
    "lost once": ("withhold", SHORT_HOLD, [SENT_AGAIN]),
    "lost twice": ("withhold twice", SHORT_HOLD, [SENT_AGAIN, NAMED]),
    "refused": ("withhold", LONG_HOLD, ["查询持仓明细失败,未就绪,再次查询\n"]),
    "not sent": ("not sent", LONG_HOLD, ["查询账户持仓明细失败,", ",再次查询\n"]),
    "answered after its time-out": ("withhold", SHORT_HOLD, [SENT_AGAIN]),
    "answered across a drop": ("withhold", LONG_HOLD, []),
    "a drop while it is on the road": (None, LONG_HOLD, []),
    "cut after a record, then sent again": ("cut", SHORT_HOLD, [SENT_AGAIN]),
}


def on_road(api, request):
    """The number of the query `request` on the road, once there is one."""
    found = []
    assert wait_for(lambda: found.extend(n for n, r in list(api._ReqID.items())
                                         if r.get("reqfuncname") == request and
                                         r.get("on_road")) or found, timeout=BOUND)
    return found[0]


@contextmanager
def queued_details(api):
    """The most detail queries found queued at once, not yet sent (a list of one, filled as the
    block runs): a load queued while another is unanswered shows as two."""
    most, done = [0], threading.Event()

    def look():
        while not done.is_set():
            queued = sum(1 for r in list(api._ReqID.values())
                         if r.get("reqfuncname") == DETAILS and r.get("on_road") is None)
            most[0] = max(most[0], queued)
            done.wait(0.002)
    watcher = threading.Thread(target=look)
    watcher.start()
    try:
        yield most
    finally:
        done.set()
        watcher.join()


def fill_and_agree(api, exchange, price):
    """A fill on the connection now up: booked at once, and every book then the exchange's."""
    fill(exchange, "rb2601", price, n=9)
    assert wait_for(lambda: session_sides(api, "rb2601") ==
                    exchange_sides(exchange, "rb2601"), timeout=BOUND)
    assert wait_for(lambda: session_books(api) == exchange_books(exchange), timeout=BOUND)
    books_agree(api, exchange)


def books_agree(api, exchange):
    assert session_books(api) == exchange_books(exchange)
    for iid in IDS:
        assert session_sides(api, iid) == exchange_sides(exchange, iid), iid


def refuse(api, n):
    api.OnRspQryInvestorPositionDetail(None, tdapi.CThostFtdcRspInfoField(ErrorID=5,
                                                                         ErrorMsg="未就绪"),
                                       n, True)


def drop_and_wait(api, exchange, reconnect=True):
    exchange.drop_connections(0x1001, reconnect)
    assert wait_for(lambda: not api._is_login, timeout=BOUND)


@pytest.mark.parametrize("how", HOWS)
def test_a_load_once_logged_in_that_fails_is_sent_again_or_named_and_books_agree(start, exchange,
                                                                                 how):
    fault, hold, lines = HOWS[how]
    set_settings(dict(detail_settle_pace=0.05, detail_settle_hold=hold))
    api = start()
    price = resting(api, "rb2601", "Sell", "Close")

    def arm(ex):
        # The load's combination query is held, so that a fill comes while the load is out.
        ex.withhold_answer(COMBINES)
        if fault == "withhold":
            ex.withhold_answer(DETAILS)
        elif fault == "withhold twice":
            ex.withhold_answer(DETAILS, 2)
        elif fault == "not sent":
            ex.set_return_code(DETAILS, -2)
        elif fault == "cut":
            # The answer stops after its first record; the query sent again brings them all.
            ex.cut_answer(DETAILS, 1)

    with queued_details(api) as most:
        leave_the_details_unsure(api, exchange, arm=arm)
        on_road(api, COMBINES)
        if how == "a drop while it is on the road":
            # The next connection's first fill waits for no load of the lost one.
            drop_and_wait(api, exchange)
            assert api._Notify["ans_queue"].get(timeout=BOUND) is True
            fill_and_agree(api, exchange, price)
            return
        if how != "answered across a drop":
            fill(exchange, "rb2601", price, n=9)
        exchange.release_answers(COMBINES)
        first = on_road(api, DETAILS) if fault and fault.startswith("withhold") else None
        if how == "refused":
            refuse(api, first)
        if how == "answered across a drop":
            # The details' answer waits for data_lock to be put in; meanwhile the front drops.
            consumer = workers(api)["sendrsp"]
            logins = log_text(api).count("-账户登录成功")
            with api.data_lock:
                exchange.release_answers(DETAILS)
                assert wait_for(lambda: api._sendOnRspqueue.empty() and in_mutex_wait(consumer),
                                timeout=BOUND)
                drop_and_wait(api, exchange, reconnect=False)
            # The answer is handled while no connection is up; then the next one comes.
            assert wait_for(lambda: api._sendOnRspqueue.empty() and in_idle_wait(consumer),
                            timeout=BOUND)
            exchange.restore()
            assert api._Notify["ans_queue"].get(timeout=BOUND) is True
            assert wait_for(lambda: log_text(api).count("-账户登录成功") == logins + 1,
                            timeout=BOUND)
            # The lost connection's load is not put in the next connection's books, and no line
            # said that they agree.
            text = log_text(api)
            assert AGREED not in text[:text.rindex("-账户登录成功")]
            fill_and_agree(api, exchange, price)
            return
        # The fill is booked within the bound: held no longer than the load's answer can come.
        assert wait_for(lambda: session_sides(api, "rb2601") ==
                        exchange_sides(exchange, "rb2601"), timeout=BOUND)
        assert wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
        books_agree(api, exchange)
        if how in ("refused", "answered after its time-out"):
            # The first query's answer comes after all: it loads nothing.
            exchange.release_answers(DETAILS)
            assert wait_for(lambda: f"{REPLACED}{first}\n" in log_text(api), timeout=BOUND)
            books_agree(api, exchange)
    # No load was queued while another was unanswered.
    assert most[0] <= 1, most[0]
    # The query sender's lines are written once data_lock is free.
    for line in lines:
        assert wait_for(lambda: line in log_text(api), timeout=BOUND), line
    assert log_text(api).count(AGREED) == 1
    # Each detail the exchange holds is held once.
    with api.data_lock:
        held = len(api._PositionDetailDict)
    assert held == len(exchange.position_details(USER))


# A round whose queries go on past a fill's hold, each answer withheld and never released:
# (the combination-detail query's answers withheld, the detail query's).
LONG_ROUNDS = {"combination details timed out, details lost twice": (1, 2),
               "both lost": (1, 1)}
# Long enough that the fill's hold and the queries' time-outs keep their order on a busy machine.
ROUND_HOLD = 4.0
COMBINES_SENT = " -查询账户组合持仓明细:发送成功"


@pytest.mark.parametrize("how", LONG_ROUNDS)
def test_a_fill_waits_for_a_round_no_longer_than_the_hold_from_its_arrival(start, exchange, how):
    combines, details = LONG_ROUNDS[how]
    set_settings(dict(detail_settle_pace=0.05, detail_settle_hold=ROUND_HOLD))
    api = start()
    price = resting(api, "rb2601", "Sell", "Close")

    def arm(ex):
        ex.withhold_answer(COMBINES, combines)
        ex.withhold_answer(DETAILS, details)

    leave_the_details_unsure(api, exchange, arm=arm)
    on_road(api, COMBINES)
    trade = fill(exchange, "rb2601", price, n=9)
    # A hold after it came, before the combination-detail query timed out is sent again (a hold
    # after its first send), the fill is taken as held by the round and named.
    line = f"{trade}{UNJUDGED_ONCE_IN}"
    assert wait_for(lambda: line in log_text(api), timeout=BOUND)
    text = log_text(api)
    assert text[text.index(LOADED_AGAIN):text.index(line)].count(COMBINES_SENT) == 1
    assert trade in api._TradeDict
    # The round goes on and brings the details right: it holds the fill.
    assert wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
    books_agree(api, exchange)
    text = log_text(api)
    assert text.count(AGREED) == 1 and "第2次重新查询" not in text
    with api.data_lock:
        held = len(api._PositionDetailDict)
    assert held == len(exchange.position_details(USER))
