"""Every start-up query, at the first login and after a reconnection, answered, lost, refused or
not sent once, answered late, or lost twice, with or without a fill while it is out: once `True`
has come every book equals the exchange's, or a line and an `init_error` name the book that was
not loaded (and a caller's query loads it), or the start-up says that it stalled. Only the latest
query of a step loads and dates its book: the late answer of one sent again loads nothing."""

import re

import pytest

from velmora.demo import account
from velmora.libs import thosttraderapi as tdapi

from fill_helpers import exchange_sides, session_sides
from live_session import (USER, as_dict, awaiting_answer, log_text, set_settings, shortened,
                          wait_for)
from test_fills_during_startup_loads import (BOUND, ORDER, exchange, exchange_books,  # noqa: F401
                                             fill, resting, session_books)
from test_startup_completion import make  # noqa: F401


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """A lost answer is given up on soon; room for the fill of a window before that."""
    yield from shortened({"flow_control_window": 0.01, "query_answer_timeout": 2.0})


# What the line of the combination details given up adds: the call loads only their book; the
# session loads both position books again itself after a close of lots it holds in combinations
# the book lacks.
COMBINED = (";该查询只载入组合持仓明细簿,持仓明细不变;载入之前如有平仓成交遇到簿中没有的组合持仓,"
            "会话自行重新查询组合持仓明细和持仓明细")
# The start-up's steps: (request, its operation as the lines name it, what the init_error of a
# step given up adds, or None for a step without which the start-up stalls).
STEPS = {
    "settlement": ("ReqSettlementInfoConfirm", "请求确认结算单", None),
    "instruments": ("ReqQryInstrument", "查询合约属性", None),
    "orders": ("ReqQryOrder", "查询委托单",
               "委托单未载入,本次登录前的委托单不在委托单簿中;可发送不带过滤条件的委托单查询"
               '(api.sendreq("ReqQryOrder", {}))载入'),
    "trades": ("ReqQryTrade", "查询成交单",
               "成交单未载入,本次登录前的成交不在成交单簿中;可发送不带过滤条件的成交单查询"
               '(api.sendreq("ReqQryTrade", {}))载入'),
    "positions": ("ReqQryInvestorPosition", "查询账户持仓汇总",
                  "持仓汇总未载入,持仓汇总簿为空;可发送不带过滤条件的持仓汇总查询"
                  '(api.sendreq("ReqQryInvestorPosition", {}))载入'),
    "combinations": ("ReqQryInvestorPositionCombineDetail", "查询账户组合持仓明细",
                     "组合持仓明细未载入,组合持仓明细簿为空;可发送不带过滤条件的组合持仓明细查询"
                     '(api.sendreq("ReqQryInvestorPositionCombineDetail", {}))载入' + COMBINED),
    "details": ("ReqQryInvestorPositionDetail", "查询账户持仓明细", None),
    "funds": ("ReqQryTradingAccount", "查询账户资金", None),
}
HOWS = ["answered", "lost once", "refused once", "not sent once",
        "late, before the second's answer", "late, after the second's answer", "lost twice"]
# A close of combined lots: it moves the orders, trades, positions, both detail books and funds.
FILL = ("m2601", "Sell", "Close")


def cases():
    for step in STEPS:
        # A reconnection keeps the instruments and asks none.
        for phase in ("first login",) + (() if step == "instruments" else ("reconnection",)):
            for how in HOWS:
                yield step, phase, how, False
                # A fill while the query is out, where the step loads a book a fill moves.
                if phase == "reconnection" and step not in ("settlement",) and how != "answered":
                    yield step, phase, how, True


def on_road(api, request, after=0):
    """The number of a query `request` numbered after `after`, once it is on the road."""
    found = []
    assert wait_for(lambda: found.extend(n for n, r in list(api._ReqID.items())
                                         if n > after and r.get("reqfuncname") == request and
                                         r.get("on_road")) or found, timeout=BOUND)
    return found[0]


def numbered(api):
    """The number of the session's latest request: a reconnection's start-up queries come after
    it. A query of the lost connection can still be on the road while the new one comes up."""
    return max((n for n, _ in list(api._ReqID.items())), default=0)


def reconnect_withholding_first(api, exchange, *requests):
    """Drops the front and withholds the first answer of each of `requests` on the next
    connection: the number of the first one's query, once it is on the road."""
    exchange.drop_connections(0x1001, False)
    assert wait_for(lambda: not api._is_login, timeout=BOUND)
    for request in requests:
        exchange.withhold_answer(request)
    lost = numbered(api)
    exchange.restore()
    return on_road(api, requests[0], lost)


def refuse(api, request, n):
    callback = "OnRsp" + request[3:]
    getattr(api, callback)(None, tdapi.CThostFtdcRspInfoField(ErrorID=5, ErrorMsg="未就绪"), n,
                           True)


def events(api):
    chan, seen = api._Notify["rtn_queue"], []
    while not chan.empty():
        seen.append(chan.get_nowait())
    return seen


def init_errors(api):
    return [e["init_error"] for e in events(api) if "init_error" in e]


# ---- the books, the session's beside the exchange's

def orders(records, key):
    return {key(o, "OrderSysID").strip(): (key(o, "OrderStatus"), key(o, "VolumeTraded"))
            for o in records if key(o, "OrderSysID").strip()}


def trades(records, key):
    return {(key(t, "ExchangeID"), key(t, "OrderSysID").strip(), key(t, "TradeID").strip())
            for t in records}


def positions(records, key):
    return {(key(p, "InstrumentID"), key(p, "PosiDirection"), key(p, "PositionDate")):
            (key(p, "Position"), key(p, "YdPosition")) for p in records}


def item(record, name):
    return record[name]


def field(record, name):
    return getattr(record, name)


def books(api, exchange):
    """{book: (the session's, the exchange's)}."""
    with api.data_lock:
        ours = dict(orders=orders(api._OrderDict.values(), item),
                    trades=trades(api._TradeDict.values(), item),
                    positions=positions(api._PositionDict.values(), item),
                    instruments=set(api._ProductPropertyDict))
    ours["details"] = session_books(api)
    theirs = dict(orders=orders(exchange.orders(USER), field),
                  trades=trades(exchange.trades(USER), field),
                  positions=positions(exchange.positions(USER), field),
                  instruments={i["InstrumentID"] for i in account.instruments()},
                  details=exchange_books(exchange))
    return {name: (ours[name], theirs[name]) for name in ours}


IDS = ("rb2601", "m2605", "m2601")


def step_book_equal(api, exchange, step):
    ours, theirs = books(api, exchange)["details" if step == "combinations" else step]
    if step in ("combinations", "details"):
        # (the details, the combination details)
        index = 1 if step == "combinations" else 0
        ours, theirs = ours[index], theirs[index]
    return ours == theirs


def books_equal(api, exchange, but=()):
    return (all(a == b for name, (a, b) in books(api, exchange).items() if name not in but) and
            ("sides" in but or
             all(session_sides(api, iid) == exchange_sides(exchange, iid) for iid in IDS)))


def assert_books_equal(api, exchange, but=()):
    wait_for(lambda: books_equal(api, exchange, but), timeout=BOUND)
    for name, (ours, theirs) in books(api, exchange).items():
        if name not in but:
            assert ours == theirs, name
    if "sides" not in but:
        for iid in IDS:
            assert session_sides(api, iid) == exchange_sides(exchange, iid), iid
    if "funds" not in but:
        balance = as_dict(exchange.funds(USER))["Balance"]
        assert wait_for(lambda: api.get_account()["Balance"] == balance, timeout=BOUND)


# ---- the table

def given_up(soon):
    """Queries sent from now on are given up after 2 s (`soon`) or awaited BOUND: only the
    withheld ones are to be given up soon, and a busy machine's slow answer (the trades' many
    records) is not to be taken for a lost one."""
    set_settings(dict(query_answer_timeout=2.0 if soon else BOUND))


def arrange(exchange, request, how):
    if how == "not sent once":
        exchange.set_return_code(request, -2)
    elif how in ("lost once", "refused once", "late, after the second's answer"):
        exchange.withhold_answer(request)
    elif how in ("late, before the second's answer", "lost twice"):
        exchange.withhold_answer(request, 2)
    given_up(soon=how not in ("answered", "not sent once", "refused once"))


@pytest.mark.parametrize("step, phase, how, filled", list(cases()),
                         ids=lambda v: {True: "a fill", False: "no fill"}.get(v, v))
def test_a_start_up_query_that_fails_is_sent_again_or_named_and_every_book_is_the_exchanges(
        make, exchange, step, phase, how, filled):
    request, oper, not_loaded = STEPS[step]
    lost = 0
    given_up(soon=False)
    if phase == "first login":
        arrange(exchange, request, how)
        api = make()
    else:
        api = make()
        assert api._Notify["ans_queue"].get(timeout=BOUND) is True
        price = resting(api, *FILL) if filled else None
        exchange.drop_connections(0x1001, False)
        assert wait_for(lambda: not api._is_login, timeout=BOUND)
        events(api)
        arrange(exchange, request, how)
        lost = numbered(api)
        exchange.restore()
    first = on_road(api, request, lost) if how not in ("answered", "not sent once") else None
    if how == "lost twice":
        on_road(api, request, first)
    if first:
        assert wait_for(lambda: awaiting_answer(api), timeout=BOUND)
    given_up(soon=False)
    if filled:
        fill(exchange, FILL[0], price)
    if how == "refused once":
        refuse(api, request, first)
    if how == "late, before the second's answer":
        on_road(api, request, first)
        exchange.release_answers(request)

    if how == "lost twice":
        again = "再次发送" if request == "ReqSettlementInfoConfirm" else "再次查询"
        told = f"{oper}失败,获取响应超时,{again}仍失败"
        if not_loaded:
            # The session can trade without that book: `True` comes, and the user is told what
            # is missing and what loads it.
            assert api._Notify["ans_queue"].get(timeout=BOUND) is True
            told = f"{told},{not_loaded}"
            assert init_errors(api) == [told]
            assert f" -{told}\n" in log_text(api)
            assert_books_equal(api, exchange, but=(step, "details", "funds")
                               if step == "combinations" else (step,))
            api.sendreq(request, {})
        else:
            # It cannot: the start-up says that it stalled, and that an answer still coming
            # completes it.
            assert wait_for(lambda: told in "".join(init_errors(api)) or None, timeout=BOUND)
            line = (f" -初始化未完成:{told},若响应随后到达仍将完成初始化,"
                    "否则等待重新连接后重试")
            assert wait_for(lambda: line in log_text(api), timeout=BOUND)
            assert not api._is_login and api._Notify["ans_queue"].empty()
            exchange.release_answers(request)
            assert api._Notify["ans_queue"].get(timeout=BOUND) is True
        assert_books_equal(api, exchange)
        return

    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert init_errors(api) == []
    assert_books_equal(api, exchange)
    if how == "late, after the second's answer":
        # The first query's answer comes after all: it loads and dates nothing.
        exchange.release_answers(request)
        assert wait_for(lambda: f"的响应在其后的查询之后到达,未载入,nRequestID:{first}\n"
                        in log_text(api), timeout=BOUND)
        assert_books_equal(api, exchange)
    assert "初始化未完成" not in log_text(api)


@pytest.mark.parametrize("step", ["orders", "trades", "positions", "combinations", "details"])
def test_a_replaced_querys_answer_that_comes_after_a_later_fill_moves_no_book(make, exchange,
                                                                              step):
    # The first query is lost and sent again, the second answered; an order fills while the
    # start-up waits for its funds; then the first query's answer comes, before `True`.
    request, oper, _ = STEPS[step]
    api = make()
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    price = resting(api, *FILL)
    first = reconnect_withholding_first(api, exchange, request, "ReqQryTradingAccount")
    on_road(api, "ReqQryTradingAccount", first)
    # The step's book holds what the query sent again brought.
    assert wait_for(lambda: step_book_equal(api, exchange, step), timeout=BOUND), step
    fill(exchange, FILL[0], price)
    exchange.release_answers(request)
    assert wait_for(lambda: f"的响应在其后的查询之后到达,未载入,nRequestID:{first}\n"
                    in log_text(api), timeout=BOUND)
    exchange.release_answers("ReqQryTradingAccount")
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    # The order is filled in the book as at the exchange, and every other book is right.
    assert_books_equal(api, exchange)


def reconnect(api, exchange, arranged):
    """A logged-in session whose front drops; `arranged()` runs while it is down. The number
    after which the new connection's queries come."""
    exchange.drop_connections(0x1001, False)
    assert wait_for(lambda: not api._is_login, timeout=BOUND)
    events(api)
    arranged()
    lost = numbered(api)
    exchange.restore()
    return lost


def started(make, exchange, phase, arranged, before_drop=lambda api: None):
    """(the session, the number after which its start-up's queries of `phase` come): `arranged()`
    runs before that start-up, `before_drop(api)` once logged in before a reconnection."""
    if phase == "first login":
        arranged()
        return make(), 0
    api = make()
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    before_drop(api)
    return api, reconnect(api, exchange, arranged)


def both_withheld(make, exchange, phase, request):
    """A session whose start-up of `phase` sends `request` twice, both answers withheld: (the
    session, the first query's number, the second's)."""
    api, lost = started(make, exchange, phase, lambda: exchange.withhold_answer(request, 2))
    first = on_road(api, request, lost)
    return api, first, on_road(api, request, first)


def again_of(request):
    return "再次发送" if request == "ReqSettlementInfoConfirm" else "再次查询"


STALLING = ("settlement", "instruments", "details", "funds")


def stall_cases():
    for step in STALLING:
        for phase in ("first login",) + (() if step == "instruments" else ("reconnection",)):
            yield step, phase


def stall_answer_cases():
    for step, phase in stall_cases():
        yield step, phase, "lost"
        yield step, phase, "refused"
        # A fill while the step stalls, after its first query went out.
        if phase == "reconnection":
            yield step, phase, "lost, a fill"


@pytest.mark.parametrize("step, phase, second", list(stall_answer_cases()))
def test_a_stalled_steps_first_answer_coming_after_all_completes_the_start_up(make, exchange,
                                                                               step, phase,
                                                                               second):
    # The first query goes unanswered in time; the one sent again is taken and never answered,
    # or refused; the start-up says that an answer still coming completes it. The first one's
    # comes.
    request, oper, _ = STEPS[step]
    filled = second == "lost, a fill"
    price = []
    api, lost = started(make, exchange, phase, lambda: exchange.withhold_answer(request),
                        lambda api: price.append(resting(api, *FILL)) if filled else None)
    first = on_road(api, request, lost)
    exchange.set_return_code(request, 0)
    line = (f" -初始化未完成:{oper}失败,获取响应超时,{again_of(request)}仍失败,"
            "若响应随后到达仍将完成初始化,否则等待重新连接后重试")
    if second == "refused":
        refuse(api, request, on_road(api, request, first))
        # The line names the refusal, as the answer names its request.
        line = (f"失败,未就绪,{again_of(request)}仍失败,若响应随后到达仍将完成初始化,"
                "否则等待重新连接后重试")
    assert wait_for(lambda: line in log_text(api), timeout=BOUND)
    assert not api._is_login and api._Notify["ans_queue"].empty()
    if filled:
        fill(exchange, FILL[0], price[0])
    exchange.release_answers(request)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert f"未载入,nRequestID:{first}\n" not in log_text(api)
    assert_books_equal(api, exchange)


# What shows that a step took the start-up on, logged once per answer that did.
TOOK_ON = {"settlement": " -确认结算单成功", "instruments": " -查询委托单:发送成功",
           "details": " -查询账户持仓明细成功", "funds": " -初始化完成"}


@pytest.mark.parametrize("step, phase", list(stall_cases()))
def test_a_stalled_step_is_taken_on_by_the_first_answer_and_the_later_one_loads_nothing(
        make, exchange, step, phase):
    request, oper, _ = STEPS[step]
    api, first, second = both_withheld(make, exchange, phase, request)
    assert wait_for(lambda: " -初始化未完成:" in log_text(api), timeout=BOUND)
    before = len(log_text(api))
    # Both answers come, the first query's first.
    exchange.release_answers(request)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert wait_for(lambda: f"的响应在其后的查询之后到达,未载入,nRequestID:{second}\n"
                    in log_text(api), timeout=BOUND)
    assert_books_equal(api, exchange)
    assert log_text(api)[before:].count(TOOK_ON[step]) == 1
    assert f"未载入,nRequestID:{first}\n" not in log_text(api)


BOOK_NAMES = {"orders": "委托单", "trades": "成交单", "positions": "持仓汇总",
              "combinations": "组合持仓明细"}


@pytest.mark.parametrize("phase", ["first login", "reconnection"])
@pytest.mark.parametrize("step", list(BOOK_NAMES))
def test_a_given_up_steps_answer_that_comes_after_all_loads_its_book_and_says_so(
        make, exchange, step, phase):
    # A slow front: both queries' answers come after their time-out, after the start-up went on
    # without the book and said which call loads it.
    request, oper, not_loaded = STEPS[step]
    api, first, second = both_withheld(make, exchange, phase, request)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert init_errors(api) == [f"{oper}失败,获取响应超时,再次查询仍失败,{not_loaded}"]
    exchange.release_answers(request)
    book = BOOK_NAMES[step]
    line = (f" -{oper}的响应随后到达,{book}已载入,无需再发送{book}查询"
            f'(api.sendreq("{request}", {{}})),nRequestID:{second}\n')
    assert wait_for(lambda: line in log_text(api), timeout=BOUND)
    # The line comes once the book is in.
    assert step_book_equal(api, exchange, step)
    assert_books_equal(api, exchange)
    assert log_text(api).count("已载入,无需再发送") == 1


# A close of all the combined lots of m2601: the combination, and its records, are gone.
CLOSE_COMBINED = ("m2601", "Sell", "Close", 4)


def resting_lots(api, iid, direction, offset, volume, away=10):
    """A `volume`-lot order that rests at the exchange; the price that fills it."""
    p = account.QUOTED[iid]
    price = p - away if direction == "Buy" else p + away
    answer = api.insert_order(dict(ORDER, InstrumentID=iid, ExchangeID="DCE",
                                   Direction=direction, Offset=offset, Volume=volume,
                                   LimitPrice=price))
    assert isinstance(answer, dict), answer
    (oid,) = answer
    assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip(), timeout=BOUND)
    return price


def record_counts(api, exchange):
    """{book: (records the session holds, records the exchange holds)}."""
    with api.data_lock:
        ours = dict(orders=len(api._OrderDict), trades=len(api._TradeDict),
                    positions=len(api._PositionDict),
                    combinations=len([c for c in api._PositionCombineDetailDict.values()
                                      if c["TotalAmt"]]),
                    details=len([d for d in api._PositionDetailDict.values() if d["Volume"]]),
                    instruments=len(api._ProductPropertyDict))
    details = [as_dict(d) for d in exchange.position_details(USER)]
    theirs = dict(orders=len(exchange.orders(USER)), trades=len(exchange.trades(USER)),
                  positions=len(exchange.positions(USER)),
                  combinations=len([d for d in details if d["TradeType"] == "4" and d["Volume"]]),
                  details=len([d for d in details if d["Volume"]]),
                  instruments=len(account.instruments()))
    return {name: (ours[name], theirs[name]) for name in ours}


def assert_held_once_after_a_second_query(api, exchange, request, oper):
    """`True` has come, with no book given up, once the query went out again; every book is the
    exchange's, each record held once."""
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert init_errors(api) == []
    assert f" -{oper}失败,获取响应超时,{again_of(request)}" in log_text(api)
    assert_books_equal(api, exchange)
    counts = record_counts(api, exchange)
    assert all(ours == theirs for ours, theirs in counts.values()), counts


def cut_cases():
    for step in STEPS:
        for phase in ("first login",) + (() if step == "instruments" else ("reconnection",)):
            yield step, phase, False
            if phase == "reconnection" and step != "settlement":
                yield step, phase, True


@pytest.mark.parametrize("step, phase, closed", list(cut_cases()),
                         ids=lambda v: {True: "combination closed", False: "no fill"}.get(v, v))
def test_a_start_up_answer_cut_short_and_sent_again_holds_each_record_once(make, exchange, step,
                                                                          phase, closed):
    # The first answer stops after one record, its last never comes; the query sent again is
    # answered whole. With `closed`, the combination is closed in between: the records of the
    # cut answer that the exchange no longer holds must go too.
    request, oper, _ = STEPS[step]
    price = []
    api, lost = started(make, exchange, phase, lambda: exchange.cut_answer(request, 1),
                        lambda api: price.append(resting_lots(api, *CLOSE_COMBINED)) if closed
                        else None)
    on_road(api, request, lost)
    if closed:
        fill(exchange, CLOSE_COMBINED[0], price[0])
    assert_held_once_after_a_second_query(api, exchange, request, oper)


# A row of each position book that the exchange held as it began its first answer, and no longer
# holds when the query goes out again (the lots closed, or the combination split, meanwhile).
GONE = {
    "positions": lambda: tdapi.CThostFtdcInvestorPositionField(
        InstrumentID="au2602", ExchangeID="SHFE", PosiDirection="2", HedgeFlag="1",
        PositionDate="2", Position=1, YdPosition=1),
    "combinations": lambda: tdapi.CThostFtdcInvestorPositionCombineDetailField(
        TradingDay=account.TRADING_DAY, OpenDate="20261201", ExchangeID="DCE",
        ComTradeID="      99", TradeID="      199", InstrumentID="m2601", HedgeFlag="1",
        Direction="0", TotalAmt=1, LegID=0, LegMultiple=1, CombInstrumentID="SP m2601&m2605"),
    "details": lambda: tdapi.CThostFtdcInvestorPositionDetailField(
        InstrumentID="rb2601", ExchangeID="SHFE", HedgeFlag="1", Direction="0",
        OpenDate="20261201", TradeID="      199", Volume=1, OpenPrice=3400.0,
        TradingDay=account.TRADING_DAY, TradeType="0", LastSettlementPrice=3455.0),
}


@pytest.mark.parametrize("phase", ["first login", "reconnection"])
@pytest.mark.parametrize("step", list(GONE))
def test_a_row_of_an_answer_cut_short_that_the_answer_sent_again_lacks_is_gone(make, exchange,
                                                                               step, phase):
    request, oper, _ = STEPS[step]
    api, lost = started(make, exchange, phase, lambda: exchange.withhold_answer(request))
    first = on_road(api, request, lost)
    # The first answer stops after that row.
    getattr(api, "OnRsp" + request[3:])(GONE[step](), None, first, False)
    assert_held_once_after_a_second_query(api, exchange, request, oper)


@pytest.mark.parametrize("phase", ["first login", "reconnection"])
def test_a_start_up_query_unanswered_in_time_is_logged_as_timed_out_not_as_lost(make, exchange,
                                                                               phase):
    # Both funds queries go unanswered in time; their answers, still coming, complete the start-up.
    request, oper, _ = STEPS["funds"]
    api, first, second = both_withheld(make, exchange, phase, request)
    for n in (first, second):
        line = re.compile(rf" -{oper}:获取响应超时,参数:\{{.*\}},请求编号:{n}\n")
        assert wait_for(lambda: line.search(log_text(api)), timeout=BOUND), n
    exchange.release_answers(request)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    for n in (first, second):
        assert not re.search(rf"数据丢失,参数:\{{.*\}},请求编号:{n}\n", log_text(api)), n
    assert_books_equal(api, exchange)
