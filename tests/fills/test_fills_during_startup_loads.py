"""A fill that comes while a reconnection's start-up loads the books, whichever query it falls
under, is counted once: the details, the combination details and the positions equal the
exchange's once the start-up has completed. A load that cannot tell whether it holds a fill is
asked again, and only then; once logged in, a load that stayed unsure is asked again, paced,
until one is sure."""

import pytest

from velmora import paper
from velmora.demo import account

from fill_account import channels
from fill_helpers import exchange_sides, session_sides
from live_session import (BROKER, PASSWORD, USER, as_dict, log_text, set_settings,
                          started_sessions, wait_for)

BOUND = 60.0  # an event's bound on a busy machine: a safety net, not a measure
ORDER = dict(HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)
HELD_ORDER = "在持仓明细查询之前到达,已计入持仓明细"
ASKED_AGAIN = "重新查询组合持仓明细和持仓明细"
UNJUDGED = "在查询持仓明细期间到达,多次重新查询后仍无法判断"
# The same, of a fill during a load once logged in: none was asked again before it.
UNJUDGED_ONCE_IN = "在登录后重新查询持仓明细期间到达,无法判断"
DETAILS_SENT = " -查询账户持仓明细:发送成功"
LOADED_AGAIN = "第1次重新查询组合持仓明细和持仓明细"
UNSURE_AGAIN = "重新查询组合持仓明细和持仓明细期间又有无法判断的成交"
AGREED = "持仓明细与柜台一致"


@pytest.fixture
def exchange():
    """The README's live account: futures held on SHFE and DCE, m2601 all in a combination."""
    ex = paper.Exchange(account.TRADING_DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=2_000_000.0)
    account.load(ex, USER)
    yield ex
    ex.close()


@pytest.fixture
def start(tmp_path, front):
    yield from started_sessions(tmp_path, front, Notify=channels)


# The start-up's loads in the order it sends them, with the step of its log lines.
WINDOWS = {"orders": ("ReqQryOrder", "查询委托单"),
           "trades": ("ReqQryTrade", "查询成交单"),
           "positions": ("ReqQryInvestorPosition", "查询账户持仓汇总"),
           "combinations": ("ReqQryInvestorPositionCombineDetail", "查询账户组合持仓明细"),
           "details": ("ReqQryInvestorPositionDetail", "查询账户持仓明细"),
           "funds": ("ReqQryTradingAccount", "查询账户资金")}

# (instrument, direction, offset) of a 1-lot order resting until the fill.
FILLS = {"SHFE open": ("rb2601", "Buy", "Open"),
         "SHFE close": ("rb2601", "Sell", "Close"),
         "DCE open": ("m2605", "Buy", "Open"),
         "DCE close": ("m2605", "Sell", "Close"),
         "DCE close of combined lots": ("m2601", "Sell", "Close")}


def lots(records):
    return {(d["InstrumentID"], d["Direction"], d["TradeID"].strip()): d["Volume"]
            for d in records if d["Volume"]}


def exchange_books(exchange):
    details = [as_dict(d) for d in exchange.position_details(USER)]
    # The exchange keeps the lots of its combinations in details of trade type "4".
    return lots(details), lots([d for d in details if d["TradeType"] == "4"])


def session_books(api):
    with api.data_lock:
        details = list(api._PositionDetailDict.values())
        combined = [dict(c, Volume=c["TotalAmt"]) for c in api._PositionCombineDetailDict.values()]
    return lots(details), lots(combined)


def books_equal(api, exchange):
    ours, theirs = session_books(api), exchange_books(exchange)
    return ours == theirs and all(session_sides(api, iid) == exchange_sides(exchange, iid)
                                  for iid in ("rb2601", "m2605", "m2601"))


def exchange_of(iid):
    return "SHFE" if iid.startswith("rb") else "DCE"


def tick(iid, price, n=0):
    """The n-th quote of iid at which a resting order at price fills."""
    p = account.QUOTED[iid]
    return dict(InstrumentID=iid, ExchangeID=exchange_of(iid), LastPrice=price, BidPrice1=price,
                BidVolume1=5, AskPrice1=price, AskVolume1=5, Volume=200 + n,
                UpdateTime="09:31:00", UpdateMillisec=n, LowerLimitPrice=p * 0.9,
                UpperLimitPrice=p * 1.1)


def resting(api, iid, direction, offset, away=10):
    """A 1-lot order that rests at the exchange, `away` from the last price; the price that
    fills it."""
    p = account.QUOTED[iid]
    price = p - away if direction == "Buy" else p + away
    answer = api.insert_order(dict(ORDER, InstrumentID=iid, ExchangeID=exchange_of(iid),
                                   Direction=direction, Offset=offset, Volume=1,
                                   LimitPrice=price))
    assert isinstance(answer, dict), answer
    (oid,) = answer
    assert wait_for(lambda: api._OrderDict[oid]["OrderSysID"].strip(), timeout=BOUND)
    return price


def fill(exchange, iid, price, n=0):
    """Fills the resting order by the n-th quote; its trade's key, as the session's log names
    it."""
    trades = len(exchange.trades(USER))
    exchange.publish(tick(iid, price, n))
    assert wait_for(lambda: len(exchange.trades(USER)) > trades, timeout=BOUND)
    t = exchange.trades(USER)[-1]
    return f"{t.ExchangeID}_{t.OrderSysID}_{t.TradeID}"


def sends(api, step):
    return log_text(api).count(f" -{step}:发送成功")


def reconnect_withholding(api, exchange, request):
    """Drops the front and withholds the answer of the next `request` of the new connection
    (the lost one's queries, the order's own, are answered or lost by then)."""
    exchange.drop_connections(0x1001, False)
    assert wait_for(lambda: not api._is_login, timeout=BOUND)
    exchange.withhold_answer(request)
    exchange.restore()


def fill_during(api, exchange, request, step, iid, price):
    """Withholds the answer of the start-up's `request`, drops the front, fills the order once the
    query has gone out, then lets the answer go."""
    before = sends(api, step)
    reconnect_withholding(api, exchange, request)
    assert wait_for(lambda: sends(api, step) > before, timeout=BOUND)
    trade = fill(exchange, iid, price)
    exchange.release_answers(request)
    return trade


def fill_before_the_loads(api, exchange, iid, price):
    """The fill comes while the settlement confirmation, just before the first load, is out."""
    reconnect_withholding(api, exchange, "ReqSettlementInfoConfirm")
    assert wait_for(lambda: log_text(api).count("-账户登录成功") == 2, timeout=BOUND)
    trade = fill(exchange, iid, price)
    exchange.release_answers("ReqSettlementInfoConfirm")
    return trade


def fill_after_the_loads(api, exchange, iid, price):
    """The fill comes just after the start-up's last answer, the funds', has come."""
    before = sends(api, "查询账户资金")
    reconnect_withholding(api, exchange, "ReqQryTradingAccount")
    assert wait_for(lambda: sends(api, "查询账户资金") > before, timeout=BOUND)
    exchange.release_answers("ReqQryTradingAccount")
    return fill(exchange, iid, price)


@pytest.mark.parametrize("case", FILLS)
@pytest.mark.parametrize("window", ["before", *WINDOWS, "after"])
def test_a_fill_during_the_start_ups_loads_is_counted_once_in_every_book(start, exchange,
                                                                        window, case):
    api = start()
    iid, direction, offset = FILLS[case]
    price = resting(api, iid, direction, offset)
    if window == "before":
        trade = fill_before_the_loads(api, exchange, iid, price)
    elif window == "after":
        trade = fill_after_the_loads(api, exchange, iid, price)
    else:
        trade = fill_during(api, exchange, *WINDOWS[window], iid, price)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    wait_for(lambda: books_equal(api, exchange), timeout=BOUND)
    assert session_books(api) == exchange_books(exchange)
    for i in ("rb2601", "m2605", "m2601"):
        assert session_sides(api, i) == exchange_sides(exchange, i), i
    # Only a fill that the loaded details hold is told as held by them (one that the trade query
    # had loaded already is not told again); a fill they lack is booked once they are in.
    close = offset != "Open"
    held = window in ("trades", "positions", "combinations") or (window == "details" and close)
    if held:
        assert wait_for(lambda: f"{trade}{HELD_ORDER}" in log_text(api), timeout=BOUND)
    text = log_text(api)
    assert (f"{trade}{HELD_ORDER}" in text) == held
    # The details are asked again only for a close while the position books were loaded.
    again = close and window in ("combinations", "details")
    assert text.count(ASKED_AGAIN) == again
    assert text.split("-账户登录成功")[-1].count(DETAILS_SENT) == 1 + again
    assert UNJUDGED not in text


def leave_the_details_unsure(api, exchange, withhold_after=False, arm=None):
    """A close fills while each of the four loads of the position books is out, so that the
    start-up gives up; withhold_after: the next detail answer is withheld as well; arm(exchange),
    if given, sets the exchange's faults for the loads after the start-up. The trades and the
    detail query's sends before."""
    prices = [resting(api, "m2605", "Sell", "Close", away=10 + k) for k in range(4)]
    request, step = WINDOWS["details"]
    base = sends(api, step)
    reconnect_withholding(api, exchange, request)
    trades = []
    for k, price in enumerate(prices):
        assert wait_for(lambda: sends(api, step) == base + k + 1, timeout=BOUND)
        trades.append(fill(exchange, "m2605", price, n=k + 1))
        # The hold keeps the session from asking again before the next answer is withheld.
        with api.data_lock:
            exchange.release_answers(request)
            if k + 1 < len(prices) or withhold_after:
                exchange.withhold_answer(request)
            if k + 1 == len(prices) and arm:
                arm(exchange)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert wait_for(lambda: f"{trades[-1]}{UNJUDGED}" in log_text(api), timeout=BOUND)
    return trades, base


def test_a_load_that_stays_unsettled_is_asked_again_three_times_then_names_the_fill(start,
                                                                                    exchange):
    set_settings(dict(detail_settle_pace=600.0))
    api = start()
    (*settled, _), base = leave_the_details_unsure(api, exchange)
    assert wait_for(lambda: all(f"{t}{HELD_ORDER}" in log_text(api) for t in settled),
                    timeout=BOUND)
    text = log_text(api)
    assert text.count(ASKED_AGAIN) == 3 and text.count(UNJUDGED) == 1
    assert sends(api, WINDOWS["details"][1]) == base + 4


def test_details_left_unsure_are_loaded_again_once_logged_in_until_they_agree(start, exchange):
    set_settings(dict(detail_settle_pace=0.05, detail_settle_hold=BOUND))
    api = start()
    _, base = leave_the_details_unsure(api, exchange)
    # The last close came after the exchange took the last detail query: until the session
    # loads the books again, its details and get_position hold a lot the exchange has closed.
    assert wait_for(lambda: books_equal(api, exchange), timeout=BOUND)
    assert wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
    assert session_books(api) == exchange_books(exchange)
    for i in ("rb2601", "m2605", "m2601"):
        assert session_sides(api, i) == exchange_sides(exchange, i), i
    text = log_text(api)
    assert text.count(LOADED_AGAIN) == 1 and UNSURE_AGAIN not in text
    assert sends(api, WINDOWS["details"][1]) == base + 5


def test_a_fill_during_a_load_once_logged_in_is_counted_once_and_the_books_loaded_again(
        start, exchange):
    set_settings(dict(detail_settle_pace=0.05, detail_settle_hold=BOUND))
    api = start()
    price = resting(api, "rb2601", "Sell", "Close")
    request, step = WINDOWS["details"]
    _, base = leave_the_details_unsure(api, exchange, withhold_after=True)
    # A close fills while the session's first load after the start-up is out: that load cannot
    # tell either, and the next one can.
    assert wait_for(lambda: sends(api, step) == base + 5, timeout=BOUND)
    trade = fill(exchange, "rb2601", price, n=9)
    exchange.release_answers(request)
    assert wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
    assert session_books(api) == exchange_books(exchange)
    for i in ("rb2601", "m2605", "m2601"):
        assert session_sides(api, i) == exchange_sides(exchange, i), i
    text = log_text(api)
    assert f"{trade}{UNJUDGED_ONCE_IN}" in text and f"{trade}{UNJUDGED}" not in text
    assert text.count(UNSURE_AGAIN) == 1 and text.count(AGREED) == 1
    assert sends(api, step) == base + 6
    assert trade in api._TradeDict


def test_a_fill_waits_no_longer_than_the_hold_for_a_load_whose_answer_is_lost(start, exchange):
    set_settings(dict(detail_settle_pace=0.05, detail_settle_hold=0.5))
    api = start()
    price = resting(api, "rb2601", "Sell", "Close")
    request, step = WINDOWS["details"]
    _, base = leave_the_details_unsure(api, exchange, withhold_after=True)
    # The first load's detail answer never comes: the query is sent once more after the hold,
    # the close is booked within its own hold (judged by that one's answer, or taken as held by
    # the load when it is not in yet), and the books come right.
    assert wait_for(lambda: sends(api, step) == base + 5, timeout=BOUND)
    fill(exchange, "rb2601", price, n=9)
    assert wait_for(lambda: session_sides(api, "rb2601") == exchange_sides(exchange, "rb2601"),
                    timeout=BOUND)
    assert wait_for(lambda: "查询账户持仓明细失败,获取响应超时,再次查询\n" in log_text(api),
                    timeout=BOUND)
    assert wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
    assert wait_for(lambda: books_equal(api, exchange), timeout=BOUND)
