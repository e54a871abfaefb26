"""One order for every load of a book on a connection: the start-up's queries, the one sent again,
and a caller's query of the whole book. Only the latest-sent query's answer loads the book. A
given-up step's answer that comes after the caller's load loads nothing, and the line says so; one
that comes before it loads the book, and the line that says so is true when it is written."""

import re

import pytest

from live_session import log_text, set_settings, shortened, wait_for
from test_fills_during_startup_loads import BOUND, exchange, fill, resting  # noqa: F401
from test_startup_completion import make  # noqa: F401
from test_startup_load_failures import (BOOK_NAMES, COMBINED, FILL, STEPS, assert_books_equal,
                                        init_errors, on_road, started, step_book_equal)


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """A lost answer is given up on soon."""
    yield from shortened({"flow_control_window": 0.01, "query_answer_timeout": 2.0})


REPLACED = "的响应在其后的查询之后到达,未载入,nRequestID:"


def given_up(make, exchange, request, order=FILL):
    """A session with a resting order (instrument, direction, offset) whose reconnection gives up
    `request`, both its queries' answers withheld: (the session, the price that fills the order,
    the first query's number, the second's)."""
    price = []
    api, lost = started(make, exchange, "reconnection",
                        lambda: exchange.withhold_answer(request, 2),
                        lambda api: price.append(resting(api, *order)))
    first = on_road(api, request, lost)
    second = on_road(api, request, first)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert len(init_errors(api)) == 1
    return api, price[0], first, second


def move(api, exchange, between, price, but=()):
    """The resting order fills, or is cancelled; then every book the session holds is the
    exchange's (but those named)."""
    if between == "a fill":
        fill(exchange, FILL[0], price)
    else:
        with api.data_lock:
            (oid,) = [oid for oid, o in api._OrderDict.items()
                      if o["InstrumentID"] == FILL[0] and o["OrderStatus"] == "3"]
        assert api.cancel_order({"order_id": oid, "OrderMemo": ""}) == {oid: "vmtrd撤单已报送"}
        assert wait_for(lambda: api._OrderDict[oid]["OrderStatus"] == "5", timeout=BOUND)
    assert_books_equal(api, exchange, but)


def caller_loads(api, exchange, step, request):
    api.sendreq(request, {})
    assert wait_for(lambda: step_book_equal(api, exchange, step), timeout=BOUND), step


@pytest.mark.parametrize("between", ["a fill", "a cancel"])
@pytest.mark.parametrize("caller", ["the caller's load first", "the late answer first"])
@pytest.mark.parametrize("step", list(BOOK_NAMES))
def test_only_the_latest_sent_load_of_a_book_loads_it_a_callers_included(make, exchange, step,
                                                                        caller, between):
    request, oper, _ = STEPS[step]
    api, price, first, second = given_up(make, exchange, request)
    book = BOOK_NAMES[step]
    loaded = (f" -{oper}的响应随后到达,{book}已载入,无需再发送{book}查询"
              f'(api.sendreq("{request}", {{}})),nRequestID:{second}\n')
    if caller == "the caller's load first":
        caller_loads(api, exchange, step, request)
        move(api, exchange, between, price)
        # Both answers come, taken by the exchange before the caller's query: they load nothing.
        exchange.release_answers(request)
        assert wait_for(lambda: f"{REPLACED}{second}\n" in log_text(api), timeout=BOUND)
        assert f"{REPLACED}{first}\n" in log_text(api)
        assert "已载入,无需再发送" not in log_text(api)
    else:
        exchange.release_answers(request)
        assert wait_for(lambda: loaded in log_text(api), timeout=BOUND)
        # The line comes once the book is in.
        assert step_book_equal(api, exchange, step)
        assert f"{REPLACED}{first}\n" in log_text(api)
        move(api, exchange, between, price)
        caller_loads(api, exchange, step, request)
        assert log_text(api).count("已载入,无需再发送") == 1
    assert_books_equal(api, exchange)


@pytest.mark.parametrize("between", ["a fill", "a cancel"])
@pytest.mark.parametrize("step", list(BOOK_NAMES))
def test_a_given_up_steps_answer_taken_before_a_fill_sets_no_position_book_back(
        make, exchange, step, between):
    # The order fills, or is cancelled, while both answers are still out: the exchange took them
    # before. The orders and trades books take such an answer with what came since; the position
    # books cannot, and say that the call is still needed.
    request, oper, _ = STEPS[step]
    if step == "combinations" and between == "a fill":
        # The fill closes combined lots the empty combination book lacks: the session loads both
        # position books again itself, after detail_settle_pace; held off here, so that its
        # query does not take the late answer's place before that answer comes.
        set_settings(dict(detail_settle_pace=BOUND))
    api, price, first, second = given_up(make, exchange, request)
    book = BOOK_NAMES[step]
    older = between == "a fill" and step in ("positions", "combinations")
    if between == "a fill":
        fill(exchange, FILL[0], price)
    elif step != "orders":
        # (With the orders not loaded, the cancel must wait for their load: the late answer.)
        move(api, exchange, between, price, but=(step, "details"))
    # The combination details and the details are one entry of the books compared.
    assert_books_equal(api, exchange, but=(step, "details", "sides") if older else (step, "details"))
    exchange.release_answers(request)
    if older:
        # What the fill moved is set aside and asked again by the session itself.
        asks_again(api, step, FILL[0], second)
    else:
        assert wait_for(lambda: f"{book}已载入,无需再发送" in log_text(api), timeout=BOUND)
        assert step_book_equal(api, exchange, step)
        if between == "a cancel" and step == "orders":
            move(api, exchange, between, price)
    if step == "combinations" and between == "a fill":
        # The details of a fill of combined lots booked while the combination details were not
        # loaded wait for the session's own load of both books, held off here
        # (test_combined_closes_without_combinations.py follows it through).
        assert step_book_equal(api, exchange, step)
        assert_books_equal(api, exchange, but=("details", "sides"))
    else:
        assert_books_equal(api, exchange)


def asks_again(api, step, iid, n):
    """Waits for the line of the given-up step's answer n, which came after a fill of `iid` the
    exchange took its query before, then for the answer of what the session asked again: the
    positions of `iid`, or the combination details with the details."""
    request, oper, _ = STEPS[step]
    book = BOOK_NAMES[step]
    no_call = f'无需再发送{book}查询(api.sendreq("{request}", {{}})),nRequestID:{n}\n'
    if step == "positions":
        found = []
        pattern = re.compile(rf" -{oper}的响应随后到达,{book}已载入,其中查询发出后有成交的合约"
                             rf"{iid}的记录未载入,已重新查询\(nRequestID:(\d+)\)," + re.escape(no_call))
        assert wait_for(lambda: found.extend(pattern.findall(log_text(api))) or found,
                        timeout=BOUND)
        (asked,) = found
        assert wait_for(lambda: f" -{oper}成功,nRequestID:{asked}," in log_text(api),
                        timeout=BOUND)
    else:
        line = (f" -{oper}的响应随后到达,但查询发出后已有组合的成交或组合变动,{book}未载入,"
                f"已重新查询组合持仓明细和持仓明细,{no_call}")
        assert wait_for(lambda: line in log_text(api), timeout=BOUND)
        assert wait_for(lambda: RELOADED in log_text(api).split(line)[1], timeout=BOUND)
    assert "已载入,无需再发送" not in log_text(api)


# The line of the session's own load of both detail books, once in.
RELOADED = " -重新查询的组合持仓明细和持仓明细已载入"
# (instrument, direction, offset) of an order that fills while a given-up step's answers are out.
MOVES = {"a close of combined lots": FILL,
         "an open of rb2601": ("rb2601", "Buy", "Open"),
         "an open of a2601, a leg held in no combination": ("a2601", "Buy", "Open")}


@pytest.mark.parametrize("order", MOVES)
@pytest.mark.parametrize("step", ["positions", "combinations"])
def test_a_given_up_steps_answer_sets_aside_only_what_a_fill_since_moved(make, exchange, step,
                                                                         order):
    # The exchange took both withheld queries before the fill. Of the positions, only the rows of
    # the instrument filled since are older than the book: set aside and asked again, the rest
    # loaded. The combination details are moved only by a fill or an action on a combination (the
    # close of a combined leg): then set aside whole, and asked again with the details.
    request, oper, _ = STEPS[step]
    iid = MOVES[order][0]
    api, price, first, second = given_up(make, exchange, request, MOVES[order])
    fill(exchange, iid, price)
    exchange.release_answers(request)
    held = {"positions": iid != "a2601", "combinations": iid == "m2601"}[step]
    if held:
        asks_again(api, step, iid, second)
    else:
        book = BOOK_NAMES[step]
        loaded = (f" -{oper}的响应随后到达,{book}已载入,无需再发送{book}查询"
                  f'(api.sendreq("{request}", {{}})),nRequestID:{second}\n')
        assert wait_for(lambda: loaded in log_text(api), timeout=BOUND)
    assert f"{REPLACED}{first}\n" in log_text(api)
    assert_books_equal(api, exchange)


PARTLY = {"orders": "委托单未完整载入,本次登录前的委托单只有部分在委托单簿中",
          "trades": "成交单未完整载入,本次登录前的成交只有部分在成交单簿中",
          "positions": "持仓汇总未完整载入,持仓汇总簿只有部分记录",
          "combinations": "组合持仓明细未完整载入,组合持仓明细簿只有部分记录"}
BOOKS = {"orders": "_OrderDict", "trades": "_TradeDict", "positions": "_PositionDict",
         "combinations": "_PositionCombineDetailDict"}


def held(api, step):
    with api.data_lock:
        return len(getattr(api, BOOKS[step]))


@pytest.mark.parametrize("phase", ["first login", "reconnection"])
@pytest.mark.parametrize("step", list(PARTLY))
def test_a_step_given_up_on_answers_cut_short_says_that_its_book_holds_part(make, exchange, step,
                                                                          phase):
    # Both answers stop after one record: the book holds the second one's.
    request, oper, _ = STEPS[step]
    api, _ = started(make, exchange, phase, lambda: exchange.cut_answer(request, 1, 2))
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    told = (f"{oper}失败,获取响应超时,再次查询仍失败,{PARTLY[step]};可发送不带过滤条件的"
            f'{BOOK_NAMES[step]}查询(api.sendreq("{request}", {{}}))载入' +
            (COMBINED if step == "combinations" else ""))
    assert init_errors(api) == [told]
    assert f" -{told}\n" in log_text(api)
    assert held(api, step) == 1
    # The call the line names loads the whole book.
    caller_loads(api, exchange, step, request)
    assert_books_equal(api, exchange)
