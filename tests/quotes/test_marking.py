"""Marking to each tick: the cached position record, the instrument's position details and the
funds from every detail."""

import math

import pytest

from live_session import log_text
from quotes_helpers import EARLIER, Desk, detail, details_book, position, tick

RB_TODAY = detail("rb2601", "SHFE", "0", 2, 3400.0, trade="1")
RB_EARLIER = detail("rb2601", "SHFE", "1", 1, 3600.0, opened=EARLIER, trade="2",
                    LastSettlementPrice=3550.0)
OPTION = detail("m2601-C-2900", "DCE", "0", 2, 30.0, opened=EARLIER, trade="3",
                SettlementPrice=32.0)


def marked(session, exchange, details, cached, ticks, **funds):
    desk = Desk(session, exchange, details=details)
    desk.log_in(**funds)
    desk.api._Position = cached
    for t in ticks:
        desk.put(t)
    pushes, _ = desk.flush()
    return desk, pushes


def last(pushes, kind):
    return [p[kind] for p in pushes if kind in p][-1]


@pytest.mark.parametrize("quote, price", [
    ({"LastPrice": 3500.0}, 3500.0),
    ({"LastPrice": 3500.0, "UpperLimitPrice": 3499.0}, 3490.0),   # outside: previous settlement
    ({"LastPrice": float("nan")}, 3490.0),
    ({"LastPrice": 3850.0, "UpperLimitPrice": 3850.0}, 3850.0),      # the upper limit itself
])
def test_a_plain_position_is_marked_at_its_last_price_within_limits(session, exchange, quote,
                                                                    price):
    cached = {"rb2601": position(long=2, open_long=3400.0, position_price_long=3450.0,
                                 short=1, open_short=3600.0, position_price_short=3550.0)}
    t = dict(tick("rb2601", last=3500.0, PreSettlementPrice=3490.0), **quote)
    _, pushes = marked(session, exchange, [RB_TODAY, RB_EARLIER], cached, [t])
    p = last(pushes, "pos")["rb2601"]
    assert p["float_profit_long"] == (price - 3400.0) * 2 * 10
    assert p["position_profit_long"] == (price - 3450.0) * 2 * 10
    assert p["float_profit_short"] == (3600.0 - price) * 1 * 10
    assert p["position_profit_short"] == (3550.0 - price) * 1 * 10


def test_an_empty_side_has_no_profits(session, exchange):
    cached = {"rb2601": position(short=2, open_short=3600.0)}
    _, pushes = marked(session, exchange, [], cached, [tick("rb2601", last=3500.0)])
    p = last(pushes, "pos")["rb2601"]
    assert math.isnan(p["float_profit_long"]) and math.isnan(p["position_profit_long"])
    assert p["float_profit_short"] == 2000.0


def test_details_are_marked_by_date_and_by_trade(session, exchange):
    cached = {"rb2601": position(long=2, open_long=3400.0)}
    desk, _ = marked(session, exchange, [RB_TODAY, RB_EARLIER], cached,
                     [tick("rb2601", last=3500.0)])
    d = {r["TradeID"]: r for r in desk.api._PositionDetailDict.values()}
    # Opened today: by date against the opening price; earlier: against the last settlement.
    assert (d["1"]["PositionProfitByDate"], d["1"]["PositionProfitByTrade"]) == (2000.0, 2000.0)
    assert (d["2"]["PositionProfitByDate"], d["2"]["PositionProfitByTrade"]) == (500.0, 1000.0)


def test_dce_details_count_their_first_trade_volume(session, exchange):
    rows = [detail("m2605", "DCE", "0", 3, 2800.0, trade="1", TimeFirstVolume=0),
            detail("m2605", "DCE", "0", 1, 2800.0, trade="2", TimeFirstVolume=2)]
    cached = {"m2605": position(long=4, open_long=2800.0)}
    desk, pushes = marked(session, exchange, rows, cached, [tick("m2605", last=2850.0)])
    d = {r["TradeID"]: r for r in desk.api._PositionDetailDict.values()}
    assert (d["1"]["PositionProfitByDate"], d["1"]["PositionProfitByTrade"]) == (0.0, 0.0)
    assert d["2"]["PositionProfitByTrade"] == 50.0 * 2 * 10
    # The funds count every detail with volume, the first with what it carries.
    assert last(pushes, "account")["PositionProfit"] == 1000.0


def test_funds_follow_plain_profits_and_option_values(session, exchange):
    cached = {"rb2601": position(long=2, open_long=3400.0)}
    option_tick = tick("m2601-C-2900", last=35.0, step=0.5)
    desk, pushes = marked(session, exchange, [RB_TODAY, OPTION], cached,
                          [option_tick, tick("rb2601", last=3500.0)], CurrMargin=50_000.0)
    a = last(pushes, "account")
    assert (a["option_value"], a["OptionValue"], a["PositionProfit"], a["float_profit"]) == \
        (700.0, 700.0, 2000.0, 2100.0)
    assert a["Balance"] == 1_002_000.0
    assert a["Available"] == 1_002_000.0 - 2000.0 - 50_000.0   # a gain is no money yet
    assert a["market_balance"] == 1_002_700.0
    assert a["risk_ratio"] == 50_000.0 / 1_002_000.0
    assert a["market_risk_ratio"] == 50_000.0 / 1_002_700.0
    assert list(a)[-4:] == ["option_value", "OptionValue", "market_balance", "market_risk_ratio"]
    # The option's quote leaves its limits: it is valued at its settlement price from then on.
    desk.put(tick("m2601-C-2900", last=35.0, step=0.5, volume=101, UpperLimitPrice=34.0))
    desk.put(tick("rb2601", last=3380.0, volume=101))
    pushes, _ = desk.flush()
    a = last(pushes, "account")
    assert (a["option_value"], a["float_profit"]) == (640.0, -400.0 + 40.0)
    # A loss is taken off the balance once, not again from the available funds.
    assert a["Balance"] == 1_000_000.0 - 400.0
    assert a["Available"] == a["Balance"] - 50_000.0


def test_details_changed_by_others_are_counted_at_the_next_tick(session, exchange):
    cached = {"rb2601": position(long=2, open_long=3400.0)}
    desk, pushes = marked(session, exchange, [RB_TODAY], cached, [tick("rb2601", last=3500.0)])
    assert last(pushes, "account")["PositionProfit"] == 2000.0
    # A fill books another detail: it shows in the funds of the next tick.
    desk.api._PositionDetailDict = details_book([RB_TODAY, dict(RB_TODAY, TradeID="9")])
    desk.put(tick("rb2601", last=3500.0, volume=101))
    pushes, _ = desk.flush()
    assert last(pushes, "account")["PositionProfit"] == 4000.0


def test_zero_balances_give_zero_risk_ratios(session, exchange):
    cached = {"rb2601": position(long=1, open_long=3500.0)}
    _, pushes = marked(session, exchange, [], cached, [tick("rb2601", last=3500.0)],
                       PreBalance=0.0, Balance=0.0)
    a = last(pushes, "account")
    assert (a["Balance"], a["risk_ratio"], a["market_risk_ratio"]) == (0.0, 0.0, 0.0)


def test_a_spread_position_is_marked_at_its_legs_spread_quote(session, exchange):
    spread = "SP m2601&m2605"
    cached = {spread: position(long=1, open_long=40.0, short=1, open_short=60.0)}
    desk, pushes = marked(session, exchange, [], cached,
                          [tick("m2601", last=2900.0), tick("m2605", last=2850.0),
                           tick(spread, last=50.0)])
    p = last(pushes, "pos")[spread]
    # Bought at the spread's bid (2899 - 2851), sold at its ask (2901 - 2849).
    assert p["float_profit_long"] == (48.0 - 40.0) * 10
    assert p["float_profit_short"] == (60.0 - 52.0) * 10
    # A leg's tick moves the spread's quote, not its position record.
    desk.put(tick("m2601", last=2910.0, volume=101))
    pushes, _ = desk.flush()
    assert [next(iter(x)) for x in pushes] == ["quote", "quote"]


def test_a_detail_without_an_instrument_record_is_named_and_not_counted(session, exchange):
    cached = {"rb2601": position(long=2, open_long=3400.0)}
    orphan = detail("xx2601", "SHFE", "0", 1, 100.0, trade="7", PositionProfitByDate=5.0)
    desk, pushes = marked(session, exchange, [RB_TODAY, orphan], cached,
                          [tick("rb2601", last=3500.0)])
    assert last(pushes, "account")["PositionProfit"] == 2000.0
    assert "持仓明细的合约xx2601不在合约表中" in log_text(desk.api)
