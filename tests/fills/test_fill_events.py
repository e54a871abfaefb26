"""Every fill is counted once in the books and told once, whichever load brings its trade into the
trade book first: a caller's trade query answered before or after the fill's return, or a load of
the position details that holds the fill already (judged so, taken as held after the start-up's
repeats, or taken as held past its hold by a load once logged in). Its lots are counted once in
the details and in get_position; its own `trade` event comes once, and the funds pushed before it
count its commission (and a close's profit)."""

import pytest

from live_session import USER, as_dict, log_text, set_settings, wait_for
from fill_helpers import Events, exchange_sides, session_sides
from test_fills_during_startup_loads import (  # noqa: F401
    AGREED, BOUND, HELD_ORDER, ORDER, UNJUDGED, UNJUDGED_ONCE_IN, WINDOWS, books_equal, exchange,
    exchange_books, fill, fill_during, leave_the_details_unsure, resting, sends, session_books,
    start)

# (instrument, exchange, direction, offset, price) of a 2-lot order that trades at once: at the
# other side's quote (the spread sold at leg one's bid less leg two's ask).
AT_ONCE = {"open": ("rb2601", "SHFE", "Buy", "Open", 3521.0),
           "close": ("rb2601", "SHFE", "Sell", "Close", 3519.0),
           "a spread's two legs": ("SP m2601&m2605", "DCE", "Sell", "Open", -12.0)}
RESTING = {"open": ("rb2601", "Buy", "Open"), "close": ("rb2601", "Sell", "Close")}


def key(t):
    return f"{t.ExchangeID}_{t.OrderSysID}_{t.TradeID}"


def fill_events(seen, ours):
    """The trade events of our fills: a whole-book event (the start-up's, a trade query's) holds
    the day's earlier trades as well."""
    return [e["trade"] for e in seen if "trade" in e and set(e["trade"]) <= ours]


def told_once(api, exchange, events, trades):
    """Each trade's own event came once."""
    ours = set(trades)

    def all_told():
        told = fill_events(events.drain(), ours)
        return all(any(t in e for e in told) for t in trades)

    assert wait_for(all_told, timeout=BOUND), trades
    assert wait_for(lambda: books_equal(api, exchange), timeout=BOUND)
    seen = events.drain()
    told = fill_events(seen, ours)
    for t in trades:
        assert sum(t in e for e in told) == 1, (t, told)
    return events


def started(start, **settings):
    if settings:
        set_settings(settings)
    api = start()
    return api, Events(api)


def funds_hold_the_fills(events, exchange, close_profit=True):
    """The funds the user is given once the fills are told hold the exchange's commission (and
    close profit). A fill told before the start-up's funds answer comes is in that answer's
    funds, pushed after its trade event."""
    theirs = as_dict(exchange.funds(USER))

    def latest():
        return ([e["account"] for e in events.drain() if "account" in e] or [None])[-1]

    def hold(funds):
        return funds is not None and (funds["Commission"] == pytest.approx(theirs["Commission"], abs=0.011)
                and (not close_profit
                     or funds["CloseProfit"] == pytest.approx(theirs["CloseProfit"], abs=1e-6)))

    wait_for(lambda: hold(latest()), timeout=BOUND)
    funds = latest()
    assert funds["Commission"] == pytest.approx(theirs["Commission"], abs=0.011)
    if close_profit:
        assert funds["CloseProfit"] == pytest.approx(theirs["CloseProfit"], abs=1e-6)


def books_are_the_exchanges(api, exchange):
    assert session_books(api) == exchange_books(exchange)
    for i in ("rb2601", "m2605", "m2601"):
        assert session_sides(api, i) == exchange_sides(exchange, i), i


def load_trades(api, events, trades):
    """A caller's query of the whole trade book, once its answer is in the book: the whole book
    comes as a trade event again."""
    api.sendreq("ReqQryTrade", {})
    assert wait_for(lambda: all(t in api._TradeDict for t in trades), timeout=BOUND)
    assert wait_for(lambda: any(set(trades) < set(e.get("trade", {})) for e in events.drain()),
                    timeout=BOUND)


@pytest.mark.parametrize("case", list(AT_ONCE))
@pytest.mark.parametrize("when", ["before the return", "after the return"])
def test_a_fill_a_callers_trade_query_brings_in_is_booked_and_told_once(start, exchange, when,
                                                                        case):
    api, events = started(start)
    iid, ex, direction, offset, price = AT_ONCE[case]
    legs = 2 if "&" in iid else 1
    known = len(exchange.trades(USER))
    if when == "before the return":
        # The fill's returns come late: the caller's query brings its trades in first.
        exchange.withhold_answer("OnRtnTrade", legs)
    answer = api.insert_order(dict(ORDER, InstrumentID=iid, ExchangeID=ex, Direction=direction,
                                   Offset=offset, Volume=2, LimitPrice=price))
    assert isinstance(answer, dict), answer
    assert wait_for(lambda: len(exchange.trades(USER)) == known + legs, timeout=BOUND)
    trades = [key(t) for t in exchange.trades(USER)[known:]]
    if when == "before the return":
        load_trades(api, events, trades)
        exchange.release_answers("OnRtnTrade")
        told_once(api, exchange, events, trades)
    else:
        told_once(api, exchange, events, trades)
        load_trades(api, events, trades)
        # The query books nothing again and tells no fill.
        told_once(api, exchange, events, trades)
    funds_hold_the_fills(events, exchange)
    books_are_the_exchanges(api, exchange)


@pytest.mark.parametrize("case", list(RESTING))
def test_a_fill_the_loaded_details_hold_is_told_once(start, exchange, case):
    # It fills while the start-up's trade query is out, taken before it: the trade answer lacks
    # it, the details asked after it hold it.
    api, events = started(start)
    iid, direction, offset = RESTING[case]
    price = resting(api, iid, direction, offset)
    trade = fill_during(api, exchange, *WINDOWS["trades"], iid, price)
    assert api._Notify["ans_queue"].get(timeout=BOUND) is True
    assert wait_for(lambda: f"{trade}{HELD_ORDER}" in log_text(api), timeout=BOUND)
    funds_hold_the_fills(told_once(api, exchange, events, [trade]), exchange)
    books_are_the_exchanges(api, exchange)


def test_closes_taken_as_held_after_the_start_ups_repeats_are_told_once(start, exchange):
    # Four closes, one in each load of the position books: the first three judged by the load
    # after them, the last taken as held; a load once logged in puts the details right.
    api, events = started(start, detail_settle_pace=0.05, detail_settle_hold=BOUND)
    trades, _ = leave_the_details_unsure(api, exchange)
    text = log_text(api)
    assert f"{trades[-1]}{UNJUDGED}" in text
    assert wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
    funds_hold_the_fills(told_once(api, exchange, events, trades), exchange)
    books_are_the_exchanges(api, exchange)


@pytest.mark.parametrize("case", list(RESTING))
def test_a_fill_taken_as_held_past_its_hold_once_logged_in_is_told_once(start, exchange, case):
    # Both answers of the first load once logged in (its query and the one sent again) are
    # withheld: the fill, come after the load's query went out, waits its hold and is taken as
    # held by that load, which is then let in.
    api, events = started(start, detail_settle_pace=0.05, detail_settle_hold=3.0)
    price = resting(api, *RESTING[case])
    request, step = WINDOWS["details"]
    earlier, base = leave_the_details_unsure(api, exchange, withhold_after=True,
                                             arm=lambda ex: ex.withhold_answer(request))
    assert wait_for(lambda: sends(api, step) == base + 5, timeout=BOUND)
    trade = fill(exchange, "rb2601", price, n=9)
    assert wait_for(lambda: f"{trade}{UNJUDGED_ONCE_IN}" in log_text(api), timeout=BOUND)
    exchange.release_answers(request)
    assert wait_for(lambda: AGREED in log_text(api), timeout=BOUND)
    # The load is not in when the fill is told: the funds count its commission, and its close
    # profit only with the funds answer the fill asks for.
    told_once(api, exchange, events, [*earlier, trade])
    funds_hold_the_fills(events, exchange, close_profit=False)
    books_are_the_exchanges(api, exchange)
